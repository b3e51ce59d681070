// The instance data of an installed product as the bootstrap loads it: the
// component lists, the folders, the remembered variables and the 64-bit mode,
// kept in the component registry; and the small files beside it in the engine
// cache (instance.dat, the .par, .lnk and .lan lists). Formats in
// docs/instance-data.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ScriptVariables;

struct TIdentity {
    std::string productCode, revisionCode, title;
};

// instance.dat: product code, revision code and title, one per CR LF line.
std::string InstanceFileText(const TIdentity& identity);
// None unless the first two lines are GUIDs in braces and the third is a title
// that names one folder (not empty, no "\" or "/", not "." or ".."): the codes
// and the title become folder names and registry key names.
std::optional<TIdentity> ParseInstanceFile(std::string_view text);

// The .par, .lnk and .lan files: one entry per CR LF line.
std::string ListFileText(const std::vector<std::string>& lines);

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
