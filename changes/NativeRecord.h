// The recording of change commands: the choice between installer mode and native
// mode, the installer-mode properties, the spool queue of delayed native mode and
// the native file manifest. The action records are NativeActionTable's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class ScriptVariables;
class TScriptRun;
struct TScriptImage;

// NATIVE_ENGINE "TRUE" (any letter case): change commands act through the native engine.
bool NativeMode(const ScriptVariables& vars);
// Native mode and DELAYUNTIL_APPLYCHANGES "TRUE": native actions wait for "Apply Changes".
bool DelayedMode(const ScriptVariables& vars);
// Rollback is wanted unless NATIVE_ROLLBACK is "FALSE".
bool RollbackWanted(const ScriptVariables& vars);

// The delayed queue: four entries per action (name, line index, record comma
// text, 64-bit mode) and the sum of the queued weights. Process-wide; it is not
// cleared after a run, so a second delayed "Apply Changes" runs it again.
struct TSpoolQueue {
    struct Entry {
        std::string action;
        size_t line = 0;
        std::string record;
        std::string bitness;
    };
    std::vector<std::string> entries;
    uint64_t weight = 0;

    void Append(std::string_view action, size_t line, std::string_view record,
                std::string_view bitness, uint64_t actionWeight);
    size_t Count() const { return entries.size() / 4; }
    Entry At(size_t k) const;
};
TSpoolQueue& SpoolQueue();

// One file of a group of the native file manifest: the source path relative to
// the data folder and the target subfolder relative to the command's target (or
// the assembly name or the driver's setup file).
struct TManifestFile {
    std::string source;
    std::string target;
};
// The group of a header; empty when the header has no group.
std::vector<TManifestFile> FindFileGroup(const std::vector<std::string>& manifest,
                                         std::string_view header);
// A relative path that stays inside its base folder: no drive, no leading
// backslash, no "." or ".." part, no empty part, no control character.
bool IsContainedRelativePath(std::string_view path, bool allowEmpty);

// Installer mode: what a change command switches on in the installer package
// (the installer properties of its row in the native-action table).
struct TInstallerRecord {
    std::string header;
    std::vector<std::pair<std::string, std::string>> properties;  // enable property first
};
TInstallerRecord BuildInstallerRecord(TScriptRun& run);

// The installer-mode state of the process: the command enable list (one entry
// per script line, "TRUE" where an installer-mode change command ran), the
// installer properties, and the property log (name, value pairs, CR LF folded
// into "$NEWLINE$").
struct TInstallerState {
    std::vector<std::string> enabled;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> propertyLog;

    void Record(size_t line, size_t lineCount, const TInstallerRecord& record);
    std::string Property(std::string_view name) const;
};
TInstallerState& InstallerState();

}  // namespace qv
