#include "InstanceData.h"

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "WholeFile.h"

namespace qv {

void TInstanceData::Reset() {
    TComponentRegistry& components = Components();
    components.Clear();
    components.Define(kPredefinedComponent, "", true);
}

void TInstanceData::Load(const std::string& datPath, bool merge, bool discardSizes,
                         ScriptVariables& vars) {
    const std::optional<std::string> text = ReadWholeFile(datPath);
    if (!text) return;
    try {
        const TLoadedSelection loaded = ApplyFeatureSelectionText(
            *text, Components(), vars, merge ? TSelectionLoad::Merge : TSelectionLoad::Direct,
            !discardSizes);
        if (!loaded.mode.empty()) SetBitnessMode(loaded.mode);
    } catch (const EFeatureSelectionFile& e) {
        throw EFeatureSelectionFile("The instance data file \"" + datPath +
                                    "\" is damaged: " + e.what());
    }
}

}  // namespace qv
