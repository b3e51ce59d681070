// The feature-selection file: the component registry's lists, the folders, the
// remembered variables and the 64-bit mode as ANSI text, one value per CR LF
// line. The instance's component file uses the same layout with its fourth line
// filled in.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

class TComponentRegistry;
class ScriptVariables;

// A file that cannot be written, or one that is not a feature-selection file.
class EFeatureSelectionFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole file as text, with the given fourth line and 64-bit mode.
std::string FeatureSelectionText(const TComponentRegistry& registry, const ScriptVariables& vars,
                                 std::string_view fourthLine, std::string_view mode);
// Full mode: creates or truncates the file.
void SaveFeatureSelections(const std::string& path, const TComponentRegistry& registry,
                           const ScriptVariables& vars, std::string_view fourthLine,
                           std::string_view mode);
// Moves the file "from" over the file "to" in one step (the old file stays
// whole until the new one replaces it); false when it could not.
using TReplaceFile = bool (*)(const std::string& from, const std::string& to);
// Update mode: keeps the old file's selection and folder lines, writes the
// current remembered variables, mode and engine settings. The new text goes to
// "<path>.dat" first and replaces the file through replace. False when the file
// does not exist; a file without its six lists, or one that cannot be
// replaced, is left as it is and throws.
bool UpdateFeatureSelections(const std::string& path, const TComponentRegistry& registry,
                             const ScriptVariables& vars, std::string_view mode,
                             TReplaceFile replace);

// The text of the update: the old text up to its sixth "$" line and the four
// lines after it, then the current tail. Throws when the old text ends before
// its six lists.
std::string UpdatedFeatureSelectionText(std::string_view old, const TComponentRegistry& registry,
                                        const ScriptVariables& vars, std::string_view mode);

enum class TSelectionLoad {
    Merge,   // "Load Feature Selections": states of the components still defined
    Direct,  // an installed instance's file: the lists appended as they stand
};
struct TLoadedSelection {
    std::string fourthLine;
    std::string mode;  // the 64-bit mode the file keeps; empty when it keeps none
};
// Applies a file's text to the registry and the variables. A text that ends
// before its six lists are complete changes nothing and throws.
TLoadedSelection ApplyFeatureSelectionText(std::string_view text, TComponentRegistry& registry,
                                           ScriptVariables& vars, TSelectionLoad how,
                                           bool keepSizes = true);

}  // namespace qv
