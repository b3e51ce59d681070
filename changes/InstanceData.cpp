/*
 * Writes and parses the instance.dat identity text and other CR LF list files, and resets or loads
 * the component registry from a feature selection file, adding the file's path to any parse error.
 */
#include "InstanceData.h"

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "TextUtil.h"
#include "WholeFile.h"

namespace qv {

namespace {

// A title must name exactly one folder: "App" passes, while "a/b", "..", "." and an empty title
// fail.
bool IsFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/") == std::string_view::npos;
}

}  // namespace

std::string InstanceFileText(const TIdentity& identity) {
    return ListFileText({identity.productCode, identity.revisionCode, identity.title});
}

std::optional<TIdentity> ParseInstanceFile(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    // Lines after the third are ignored; fewer than three lines, or any bad line, gives nullopt.
    if (lines.size() < 3 || !IsGuid(lines[0]) || !IsGuid(lines[1]) || !IsFolderName(lines[2]))
        return std::nullopt;
    return TIdentity{lines[0], lines[1], lines[2]};
}

std::string ListFileText(const std::vector<std::string>& lines) {
    std::string text;
    // Every line, the last one too, ends in CR LF, so an empty list gives empty text.
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;
}

void TInstanceData::Reset() {
    TComponentRegistry& components = Components();
    // Clearing first leaves the predefined component as the only one this call defines.
    components.Clear();
    components.Define(kPredefinedComponent, "", true);
}

void TInstanceData::Load(const std::string& datPath, bool merge, bool discardSizes,
                         ScriptVariables& vars) {
    const std::optional<std::string> text = ReadWholeFile(datPath);
    // A file that cannot be read returns here, so the registry is left unchanged.
    if (!text) return;
    try {
        const TLoadedSelection loaded = ApplyFeatureSelectionText(
            *text, Components(), vars, merge ? TSelectionLoad::Merge : TSelectionLoad::Direct,
            !discardSizes);
        // An empty mode keeps the current bitness mode.
        if (!loaded.mode.empty()) SetBitnessMode(loaded.mode);
    } catch (const EFeatureSelectionFile& e) {
        throw EFeatureSelectionFile("The instance data file \"" + datPath +
                                    "\" is damaged: " + e.what());
    }
}

}  // namespace qv
