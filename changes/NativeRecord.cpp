/*
 * Decides between installer mode and native mode from script variables, and holds the process-wide
 * state each mode records: the delayed spool queue, filled four strings per action and read back
 * by index, and the installer state, whose properties are merged by name with letter case ignored.
 * It also reads one group of files out of the flat native file manifest and checks that relative
 * paths stay inside their base folder. SpoolQueue and InstallerState are function-local statics,
 * so every caller shares one instance built on first use.
 */
#include "NativeRecord.h"

#include "ExternalNames.h"
#include "NativeActionTable.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// An unset variable or any value other than "TRUE" in some letter case gives false.
bool IsTrueVariable(const ScriptVariables& vars, std::string_view name) {
    return SameTextAscii(vars.GetVariable(name), "TRUE");
}

}  // namespace

bool NativeMode(const ScriptVariables& vars) {
    return IsTrueVariable(vars, var::NATIVE_ENGINE);
}

bool DelayedMode(const ScriptVariables& vars) {
    return NativeMode(vars) && IsTrueVariable(vars, var::DELAYUNTIL_APPLYCHANGES);
}

// Only "FALSE" in some letter case turns rollback off; an empty or unset variable still wants it.
bool RollbackWanted(const ScriptVariables& vars) {
    return !SameTextAscii(vars.GetVariable(var::NATIVE_ROLLBACK), "FALSE");
}

// The four strings go in the order At reads them back; the weight sum grows with no overflow
// check.
void TSpoolQueue::Append(std::string_view action, size_t line, std::string_view record,
                         std::string_view bitness, uint64_t actionWeight) {
    entries.emplace_back(action);
    entries.push_back(std::to_string(line));
    entries.emplace_back(record);
    entries.emplace_back(bitness);
    weight += actionWeight;
}

// Entry k occupies strings 4k to 4k+3 (entry 2 is strings 8 to 11); std::stoull throws when the
// stored line text is not a number.
TSpoolQueue::Entry TSpoolQueue::At(size_t k) const {
    const std::string* e = &entries[k * 4];
    return {e[0], static_cast<size_t>(std::stoull(e[1])), e[2], e[3]};
}

TSpoolQueue& SpoolQueue() {
    static TSpoolQueue queue;
    return queue;
}

std::vector<TManifestFile> FindFileGroup(const std::vector<std::string>& manifest,
                                         std::string_view header) {
    std::vector<TManifestFile> files;
    bool inGroup = false;
    // The manifest is read in pairs; a pair whose second string is "NEWHEADER" starts a group
    // named by its first string, and an odd last string is ignored.
    for (size_t k = 0; k + 1 < manifest.size(); k += 2) {
        if (manifest[k + 1] == "NEWHEADER") {
            // The scan stops at the next header after the wanted group, so only the first group
            // with that name is returned.
            if (inGroup) break;
            inGroup = manifest[k] == header;
        } else if (inGroup) {
            files.push_back({manifest[k], manifest[k + 1]});
        }
    }
    return files;
}

bool IsContainedRelativePath(std::string_view path, bool allowEmpty) {
    if (path.empty()) return allowEmpty;
    if (path.front() == '\\' || path.front() == '/') return false;
    // Rejecting ':' also refuses drive letters and stream names.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            return false;
    size_t start = 0;
    for (;;) {
        // Either slash splits: "a\b\" gives "a", "b" and a last empty part, which passes, while
        // "a\\b" has an empty middle part and fails.
        const size_t end = path.find_first_of("\\/", start);
        const std::string_view part = path.substr(start, end - start);
        const bool last = end == std::string_view::npos;
        // A trailing backslash ends a folder name; any other empty part is a fault.
        if (part.empty() && !last) return false;
        if (part == "." || part == "..") return false;
        if (last) return true;
        start = end + 1;
    }
}

namespace {

std::string LogText(std::string_view text) {
    return ReplaceAllTextAscii(text, "\r\n", "$NEWLINE$");
}

}  // namespace

TInstallerRecord BuildInstallerRecord(TScriptRun& run) {
    TInstallerRecord record;
    record.header = GetCommandHeader(run.Image(), run.Current(), false, false);
    // The enable property is always first, even when the command has no row in the action table.
    record.properties.emplace_back("A" + record.header, "TRUE");
    const TNativeAction* row = FindNativeAction(run.CurrentName());
    if (!row) return record;
    for (size_t n = 0; n < row->installerParameters.size(); ++n) {
        const size_t m = static_cast<size_t>(row->installerParameters[n]);
        // With referencesOnly a parameter holding no '$' adds nothing, yet n still counts it, so
        // property numbers can skip.
        if (row->referencesOnly && run.Param(m).find('$') == std::string::npos) continue;
        record.properties.emplace_back("P" + record.header + "_" + std::to_string(n + 1),
                                       run.AsPath(m));
    }
    return record;
}

void TInstallerState::Record(size_t line, size_t lineCount, const TInstallerRecord& record) {
    // The list only grows to lineCount; a line index beyond it records no enable entry.
    if (enabled.size() < lineCount) enabled.resize(lineCount);
    if (line < enabled.size()) enabled[line] = "TRUE";
    for (const auto& [name, value] : record.properties) {
        bool replaced = false;
        // Every property of that name is overwritten, not just the first; the log below still gets
        // each pair, replaced or new.
        for (auto& p : properties)
            if (SameTextAscii(p.first, name)) {
                p.second = value;
                replaced = true;
            }
        if (!replaced) properties.emplace_back(name, value);
        propertyLog.push_back(LogText(name));
        propertyLog.push_back(LogText(value));
    }
}

std::string TInstallerState::Property(std::string_view name) const {
    for (const auto& p : properties)
        if (SameTextAscii(p.first, name)) return p.second;
    return std::string();
}

TInstallerState& InstallerState() {
    static TInstallerState state;
    return state;
}

}  // namespace qv
