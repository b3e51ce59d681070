// The instance data of an installed product as the bootstrap loads it: the
// component lists, the folders, the remembered variables and the 64-bit mode,
// kept in the component registry.
#pragma once

#include <string>

namespace qv {

class ScriptVariables;

class TInstanceData {
  public:
    virtual ~TInstanceData() = default;
    // A first installation: empty component lists with the predefined component.
    virtual void Reset();
    // Reads an instance data file; a missing file changes nothing. merge: only the
    // states of components already defined are taken over. discardSizes: the
    // file's component sizes are not kept. A damaged file throws
    // EFeatureSelectionFile naming it, and changes nothing.
    virtual void Load(const std::string& datPath, bool merge, bool discardSizes,
                      ScriptVariables& vars);
};

}  // namespace qv
