// The native install log: every change the native engine makes is recorded as an
// undo entry, one line in each of four parallel files beside a common base path
// (<base>.native.elements.log, .data.log, .weight.log, .bitness.log). Entries
// are first collected in memory (pending) and appended to the files on a flush.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The undo actions and their weights.
namespace undo {
inline constexpr std::string_view kDeleteRegistry = "Delete Registry";
inline constexpr std::string_view kDeleteFile = "Delete File";
inline constexpr std::string_view kUnregisterFile = "Unregister File";
inline constexpr std::string_view kUnshareFile = "Unshare File";
inline constexpr std::string_view kUnshareSelfRegistering = "Unshare Self Registering File";
inline constexpr std::string_view kRemoveAssembly = "Remove Assembly";
inline constexpr std::string_view kDeleteService = "Delete Service";
inline constexpr std::string_view kDeleteOdbcDriver = "Delete ODBC Driver";
inline constexpr std::string_view kDeleteEnvironment = "Delete Environment";
inline constexpr std::string_view kRemoveIniEntry = "Remove INI Entry";
inline constexpr std::string_view kRemoveOdbcDsn = "Remove ODBC DSN";
inline constexpr std::string_view kDeleteFolder = "Delete Folder";
}  // namespace undo

inline constexpr const char* kNativeLogSuffixes[4] = {".native.elements.log", ".native.data.log",
                                                      ".native.weight.log", ".native.bitness.log"};

struct TUndoEntry {
    std::string action;
    std::string data;  // the data line: comma text
    uint64_t weight = 0;
    std::string bitness;
};

// "Delete Registry": the root's handle value, key, value name, then the keys the
// write created, deepest first; 512 plus 512 per created key.
TUndoEntry DeleteRegistryEntry(int32_t rootHandle, std::string_view key, std::string_view value,
                               const std::vector<std::string>& createdKeys,
                               std::string_view bitness);
// "Delete Folder": the folders that were created, deepest first; 1,024 each.
TUndoEntry DeleteFolderEntry(const std::vector<std::string>& createdFolders,
                             std::string_view bitness);
// Every other action: one field, the change's data string (itself a comma text
// for the INI, environment, data source and driver entries).
TUndoEntry SingleFieldEntry(std::string_view action, std::string_view data, uint64_t weight,
                            std::string_view bitness);

// The fields of a data line. The INI, environment, data source and driver
// entries carry one field that is itself a comma text: it is unpacked again.
// Other single fields stay whole (a path with a blank is one field).
std::vector<std::string> UndoFields(std::string_view action, std::string_view dataLine);

// Told of every undo entry as it is collected, before the change is made, and
// of every entry dropped again: the write-ahead record listens here.
class TUndoJournal {
  public:
    virtual ~TUndoJournal() = default;
    virtual void Collected(const TUndoEntry& entry) = 0;
    virtual void Dropped() = 0;
    // Before an existing file is replaced or moved aside.
    virtual void Replacing(const std::string& path) = 0;
    // Before a group of files is copied: the files (when their undo deletes
    // them) and folders it may create, recorded at once.
    virtual void Intend(const std::vector<std::string>& targets, bool files) = 0;
};

class TNativeLog {
  public:
    void SetJournal(TUndoJournal* journal) { journal_ = journal; }

    // NATIVE_LOGGING "FALSE" switches the collecting off.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    void Collect(TUndoEntry entry);
    // A change that failed after its entry was collected drops it again.
    void DropLast();
    // Before the executor replaces an existing file.
    void Replacing(const std::string& path) {
        if (enabled_ && journal_) journal_->Replacing(path);
    }
    void Intend(const std::vector<std::string>& targets, bool files) {
        if (enabled_ && journal_) journal_->Intend(targets, files);
    }
    const std::vector<TUndoEntry>& Pending() const { return pending_; }

    // A rollback takes the pending entries back itself: they are not logged.
    void DiscardPending() { pending_.clear(); }
    // Appends the pending entries to the four files (created when missing) and
    // empties the pending lists; false (nothing kept) when a file cannot be written.
    bool Flush(const std::string& base);

  private:
    bool enabled_ = true;
    std::vector<TUndoEntry> pending_;
    TUndoJournal* journal_ = nullptr;
};

// "Set Variable" of NATIVE_LOGGING to a new value: a path (not "FALSE") gets its
// four files created when none exists, and is refused (the result is empty)
// when only some exist; pending entries then go to the new base, or, for an
// empty value, to the default base. Returns the value to store.
std::string AcceptNativeLogBase(TNativeLog& log, const std::string& value,
                                const std::string& defaultBase);

// The process-wide log of the native engine.
TNativeLog& NativeLog();

// True for "C:\..." and "\\server\share\...": the only paths an undo step acts on
// (a relative one would be resolved against whatever the current folder is).
bool IsAbsoluteWindowsPath(std::string_view path);
// Why an entry read back from a file cannot be carried out; empty when it can:
// a known action, a plain decimal weight, a known bitness and the fields its
// action needs, every path absolute. Restore steps only with `restores`.
std::string UndoEntryFault(const TUndoEntry& entry, bool restores);
// The same over a list in order, which also holds "Unregister File" to a file
// that an earlier entry of the list installed (its "Delete File"); empty when
// every entry passes, else the first fault with the entry's number (from 1).
std::string UndoEntriesFault(const std::vector<TUndoEntry>& entries, bool restores);

// The content of the four files (nullopt for a missing one) and what they hold.
using TNativeLogFiles = std::array<std::optional<std::string>, 4>;
struct TNativeLogRead {
    std::vector<TUndoEntry> entries;
    std::string fault;  // empty when the log is whole
};
// A log is whole when its four files are all there or all missing (no log),
// every line ends with its line break, the four hold the same number of lines
// and every entry passes UndoEntriesFault. A damaged log gives no entries.
TNativeLogRead ParseNativeLog(const TNativeLogFiles& files);
TNativeLogFiles ReadNativeLogFiles(const std::string& base);
TNativeLogRead ReadNativeLog(const std::string& base);
// The SHA-256 over the four files in order, each with its length in front (a
// missing file counts as empty); what the engine keeps to see a changed log.
std::string NativeLogDigest(const TNativeLogFiles& files);

// The default log base: the product code inside the engine cache folder.
std::string NativeLogBase(const std::string& engineCache, const std::string& productCode);
// True when all four files of the base exist.
bool NativeLogComplete(const std::string& base);
// How many of the four files exist.
int NativeLogFilesPresent(const std::string& base);

}  // namespace qv
