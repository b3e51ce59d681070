// Fuzzes the update path of the feature-selection file (the end of a run that
// rewrites only the variable part of the installed instance data file) with an
// arbitrary old file. The update keeps the old file's six lists: loaded back,
// the old and the updated text give the same component registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "ScriptVariables.h"

namespace {

bool SameLists(const qv::TComponentRegistry& a, const qv::TComponentRegistry& b) {
    return a.names == b.names && a.states == b.states && a.deleted == b.deleted &&
           a.hidden == b.hidden && a.locked == b.locked && a.sizes == b.sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view old(reinterpret_cast<const char*>(data), size);
    qv::TVariableManager store;
    qv::ScriptVariables vars(store);
    qv::TComponentRegistry current;
    current.Define("Core", "", true);
    current.Remember("FRESH");
    vars.SetVariable("FRESH", std::string(old.substr(0, 12)), "fuzz");
    vars.SetVariable("NATIVE_ENGINE", "TRUE", "fuzz");
    std::string updated;
    try {
        updated = qv::UpdatedFeatureSelectionText(old, current, vars, "x64");
    } catch (const qv::EFeatureSelectionFile&) {
        return 0;
    }
    qv::TComponentRegistry before, after;
    qv::ApplyFeatureSelectionText(old, before, vars, qv::TSelectionLoad::Direct);
    const qv::TLoadedSelection loaded =
        qv::ApplyFeatureSelectionText(updated, after, vars, qv::TSelectionLoad::Direct);
    if (!SameLists(before, after) || loaded.mode != "x64") std::abort();
    return 0;
}
