/*
 * Writes, rewrites and reads the feature-selection text in a single layout. It holds six lists,
 * each ended by a "$" line (names, states, deleted, hidden, locked, sizes), then three folder
 * lines, a fourth line, and name/value pairs for the remembered variables, the mode key and the
 * engine settings. LineWriter makes every value one CR LF line, and WriteTail emits the pairs that
 * full saves and updates share. Parse splits read text back into lists and rest;
 * ApplyFeatureSelectionText then either merges states or appends the lists before restoring the
 * variables.
 */
#include "FeatureSelectionFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "ExternalNames.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WholeFile.h"

namespace qv {

namespace {

constexpr std::string_view kEndOfList = "$";
constexpr std::string_view kModeKey = "ZEPH64WOW";
constexpr std::string_view kOrigin = "LoadComponents";
// This order fixes the three folder lines after the lists, and reading restores them in the same
// order.
constexpr const char* kFolders[] = {var::TARGETDIR, var::ALLUSERS, var::STARTMENU};
// Written right after the mode pair; the reader skips remembering exactly two pairs after it,
// matching this count.
constexpr const char* kSettings[] = {var::OVERRIDECACHE, var::NATIVE_ENGINE};

// One line per value: every line break becomes the "$NEWLINE$" marker (a lone
// CR or LF too, which would otherwise split the value over two lines).
std::string OneLine(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r' && value[i] != '\n') {
            out.push_back(value[i]);
            continue;
        }
        out.append("$NEWLINE$");
        // A CR LF pair makes one marker: "a\r\nb\nc" becomes "a$NEWLINE$b$NEWLINE$c".
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    }
    return out;
}

class LineWriter {
  public:
    void Line(std::string_view s) { text_.append(OneLine(s)).append("\r\n"); }
    void List(const std::vector<std::string>& list) {
        for (const auto& s : list) Line(s);
        // Each list ends with a "$" line, empty lists included, so the reader can count six
        // terminators.
        Line(kEndOfList);
    }
    std::string& Text() { return text_; }

  private:
    std::string text_;
};

// Each remembered name is followed by its current value, then come the mode pair and one pair per
// engine setting; the reader's pair loop depends on this alternation.
void WriteTail(LineWriter& w, const TComponentRegistry& registry, const ScriptVariables& vars,
               std::string_view mode) {
    for (const auto& name : registry.remembered) {
        w.Line(name);
        w.Line(vars.GetVariable(name));
    }
    w.Line(kModeKey);
    w.Line(mode);
    for (const char* name : kSettings) {
        w.Line(name);
        w.Line(vars.GetVariable(name));
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    if (!WriteWholeFile(path, text))
        throw EFeatureSelectionFile("Cannot write the file \"" + path + "\"");
}

// A file split into its six lists and the lines after them.
struct TParsedFile {
    std::array<std::vector<std::string>, 6> lists;
    std::vector<std::string> rest;
};

// Fills the lists up to the sixth "$" and puts the later lines in rest. For example
// "A","$","TRUE","$","$","$","$","$","C:\App" gives names {A}, states {TRUE}, four empty lists and
// rest {C:\App}. It throws before the registry is touched.
TParsedFile Parse(std::string_view text) {
    TParsedFile file;
    const std::vector<std::string> lines = SplitLines(text);
    size_t list = 0, i = 0;
    for (; i < lines.size() && list < file.lists.size(); ++i) {
        if (lines[i] == kEndOfList)
            ++list;
        else
            file.lists[list].push_back(lines[i]);
    }
    if (list < file.lists.size())
        throw EFeatureSelectionFile("it ends after " + std::to_string(list) + " of its 6 lists");
    file.rest.assign(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    return file;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

void MergeStates(TComponentRegistry& registry, const std::vector<std::string>& names,
                 const std::vector<std::string>& states) {
    // Pairs file names with states by position and stops at the shorter list; a name updates every
    // registry entry equal to it under the locale's case rules, and names not defined are dropped.
    for (size_t i = 0; i < names.size() && i < states.size(); ++i)
        for (size_t c = 0; c < registry.names.size(); ++c)
            if (LocaleSameText(registry.names[c], names[i]))
                registry.SetStateByIndex(c, TextToBool(states[i]));
}

void ApplyDirect(TComponentRegistry& registry, TParsedFile& file, bool keepSizes) {
    // Appends rather than replaces, so the file's components follow any already in the registry.
    Append(registry.names, file.lists[0]);
    // States stay parallel to the names; a missing one lets the definition decide.
    Append(registry.states, file.lists[1]);
    registry.states.resize(registry.names.size());
    // Descriptions only grow: a longer list is kept, and each name gets an entry.
    registry.descriptions.resize(std::max(registry.descriptions.size(), registry.names.size()));
    Append(registry.deleted, file.lists[2]);
    Append(registry.hidden, file.lists[3]);
    Append(registry.locked, file.lists[4]);
    if (!keepSizes) return;
    if (file.lists[5].size() % 2) file.lists[5].pop_back();  // a name without its size
    // A name with a size already (the image's section comes first) keeps it: a
    // second pair would never be read, and each run would save one more.
    for (size_t n = 0; n < file.lists[5].size(); n += 2)
        if (!registry.HasSize(file.lists[5][n])) {
            registry.sizes.push_back(file.lists[5][n]);
            registry.sizes.push_back(file.lists[5][n + 1]);
        }
}

}  // namespace

std::string FeatureSelectionText(const TComponentRegistry& registry, const ScriptVariables& vars,
                                 std::string_view fourthLine, std::string_view mode) {
    LineWriter w;
    w.List(registry.names);
    // States are normalized to exactly "TRUE" or "FALSE", one per name; a name without a state is
    // written as FALSE.
    std::vector<std::string> states(registry.names.size());
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = i < registry.states.size() && registry.states[i] == "TRUE" ? "TRUE" : "FALSE";
    w.List(states);
    w.List(registry.deleted);
    w.List(registry.hidden);
    w.List(registry.locked);
    w.List(registry.sizes);
    // Each folder takes one line whatever its value, which keeps the line positions fixed for the
    // reader.
    for (const char* name : kFolders) w.Line(vars.GetVariable(name));
    w.Line(fourthLine);
    WriteTail(w, registry, vars, mode);
    return std::move(w.Text());
}

void SaveFeatureSelections(const std::string& path, const TComponentRegistry& registry,
                           const ScriptVariables& vars, std::string_view fourthLine,
                           std::string_view mode) {
    WriteFile(path, FeatureSelectionText(registry, vars, fourthLine, mode));
}

std::string UpdatedFeatureSelectionText(std::string_view old, const TComponentRegistry& registry,
                                        const ScriptVariables& vars, std::string_view mode) {
    const std::vector<std::string> lines = SplitLines(old);
    LineWriter w;
    size_t i = 0;
    int lists = 0;
    // Copies lines through the sixth "$"; lists counts the terminators seen so far.
    for (; i < lines.size() && lists < 6; ++i) {
        w.Line(lines[i]);
        lists += lines[i] == kEndOfList;
    }
    // Not a feature-selection file: copying it on would only hide the damage.
    if (lists < 6)
        throw EFeatureSelectionFile("it ends after " + std::to_string(lists) + " of its 6 lists");
    // The three folder lines and the fourth line follow; a short old text is padded with empty
    // lines so the tail lands where the reader expects it.
    for (int kept = 0; kept < 4; ++kept, ++i) w.Line(i < lines.size() ? lines[i] : "");
    WriteTail(w, registry, vars, mode);
    return std::move(w.Text());
}

bool UpdateFeatureSelections(const std::string& path, const TComponentRegistry& registry,
                             const ScriptVariables& vars, std::string_view mode,
                             TReplaceFile replace) {
    // When there is no old text, it returns false without writing anything.
    const std::optional<std::string> old = ReadWholeFile(path);
    if (!old) return false;
    std::string text;
    try {
        text = UpdatedFeatureSelectionText(*old, registry, vars, mode);
    } catch (const EFeatureSelectionFile& e) {
        throw EFeatureSelectionFile("The file \"" + path + "\" is not a feature-selection file: " +
                                    e.what());
    }
    // The new text goes next to the old file; if the replace fails, the .dat copy is removed and
    // the old file stays as it was.
    const std::string fresh = path + ".dat";
    WriteFile(fresh, text);
    if (!replace(fresh, path)) {
        std::remove(fresh.c_str());
        throw EFeatureSelectionFile("Cannot replace the file \"" + path + "\"");
    }
    return true;
}

TLoadedSelection ApplyFeatureSelectionText(std::string_view text, TComponentRegistry& registry,
                                           ScriptVariables& vars, TSelectionLoad how,
                                           bool keepSizes) {
    TParsedFile file = Parse(text);
    // Merge replaces the deleted, hidden and locked lists outright, updates only the states of
    // components already defined, and leaves sizes alone.
    if (how == TSelectionLoad::Merge) {
        MergeStates(registry, file.lists[0], file.lists[1]);
        registry.deleted = file.lists[2];
        registry.hidden = file.lists[3];
        registry.locked = file.lists[4];
    } else {
        ApplyDirect(registry, file, keepSizes);
    }

    TLoadedSelection loaded;
    const auto& rest = file.rest;
    size_t i = 0;
    // A file cut short after its lists leaves the remaining variables alone.
    for (const char* name : kFolders) {
        if (i < rest.size()) vars.SetVariable(name, rest[i], kOrigin);
        ++i;
    }
    // The fourth line is returned, not stored.
    if (i < rest.size()) loaded.fourthLine = rest[i];
    ++i;
    int unremembered = 0;
    // Reads name/value pairs; a last name without a value is ignored.
    for (; i + 1 < rest.size(); i += 2) {
        const std::string& name = rest[i];
        const std::string& value = rest[i + 1];
        if (name == kModeKey) {
            loaded.mode = CanonicalBitnessMode(value);
            // The two pairs after the mode, the engine settings, are restored but not added to
            // remembered; otherwise each load would add them to the list and each save would write
            // them twice.
            unremembered = 2;
            continue;
        }
        // An empty name sets nothing and uses up no unremembered slot.
        if (name.empty()) continue;
        vars.SetVariable(name, value, kOrigin);
        if (unremembered > 0)
            --unremembered;
        else
            registry.Remember(name);
    }
    return loaded;
}

}  // namespace qv
