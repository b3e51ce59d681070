#include "InstanceData.h"

#include <fstream>
#include <sstream>

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"

namespace qv {

void TInstanceData::Reset() {
    TComponentRegistry& components = Components();
    components.Clear();
    components.Define(kPredefinedComponent, "", true);
}

void TInstanceData::Load(const std::string& datPath, bool merge, bool discardSizes,
                         ScriptVariables& vars) {
    std::ifstream in(datPath, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const TLoadedSelection loaded = ApplyFeatureSelectionText(
            text.str(), Components(), vars, merge ? TSelectionLoad::Merge : TSelectionLoad::Direct,
            !discardSizes);
        if (!loaded.mode.empty()) SetBitnessMode(loaded.mode);
    } catch (const EFeatureSelectionFile& e) {
        throw EFeatureSelectionFile("The instance data file \"" + datPath +
                                    "\" is damaged: " + e.what());
    }
}

}  // namespace qv
