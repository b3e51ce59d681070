/*
 * Builds undo entries, holds them in a process-wide log and appends them to four parallel line
 * files: action, data, weight and bitness, one line per entry in each. Collect and DropLast change
 * the pending list, mirrored to the journal when one is set, and Flush appends the list and clears
 * it. Reading reverses this and rejects the whole log on any fault: a missing or cut file, unequal
 * line counts, a weight that is not a number, an unknown action or bitness, bad fields, or an
 * unregister entry before the matching delete entry.
 */
#include "NativeLog.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>

#include "Bitness.h"
#include "KeyedHash.h"
#include "PathText.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoPass.h"
#include "WholeFile.h"

namespace qv {

namespace {

// Opening for reading decides existence, so a file that exists but cannot be opened counts as
// absent.
bool FileExists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// Appends the text (creating the file); false on any failure.
bool AppendToFile(const std::string& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    // Empty text writes nothing and still succeeds, which leaves a created, empty file; a short
    // write or a failed close gives false.
    const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

TUndoEntry DeleteRegistryEntry(int32_t rootHandle, std::string_view key, std::string_view value,
                               const std::vector<std::string>& createdKeys,
                               std::string_view bitness) {
    std::vector<std::string> fields = {std::to_string(rootHandle), std::string(key),
                                       std::string(value)};
    fields.insert(fields.end(), createdKeys.begin(), createdKeys.end());
    // 512 for the value plus 512 per created key: a write that created two keys weighs 1536.
    return {std::string(undo::kDeleteRegistry), JoinCommaText(fields),
            512 + 512 * static_cast<uint64_t>(createdKeys.size()), std::string(bitness)};
}

TUndoEntry DeleteFolderEntry(const std::vector<std::string>& createdFolders,
                             std::string_view bitness) {
    // 1024 per folder: two created folders weigh 2048.
    return {std::string(undo::kDeleteFolder), JoinCommaText(createdFolders),
            1024 * static_cast<uint64_t>(createdFolders.size()), std::string(bitness)};
}

TUndoEntry SingleFieldEntry(std::string_view action, std::string_view data, uint64_t weight,
                            std::string_view bitness) {
    return {std::string(action), JoinCommaText({std::string(data)}), weight, std::string(bitness)};
}

std::vector<std::string> UndoFields(std::string_view action, std::string_view dataLine) {
    std::vector<std::string> fields = SplitCommaText(dataLine);
    // These actions get their data as one JoinCommaText result wrapped again by SingleFieldEntry,
    // as the INI action does, so a single field is split a second time.
    const bool nested = action == undo::kRemoveIniEntry || action == undo::kDeleteEnvironment ||
                        action == undo::kRemoveOdbcDsn || action == undo::kDeleteOdbcDriver;
    if (nested && fields.size() == 1) return SplitCommaText(fields[0]);
    return fields;
}

void TNativeLog::Collect(TUndoEntry entry) {
    // With logging disabled, entries are dropped and the journal is not told.
    if (!enabled_) return;
    if (journal_) journal_->Collected(entry);
    pending_.push_back(std::move(entry));
}

void TNativeLog::DropLast() {
    if (!enabled_ || pending_.empty()) return;
    if (journal_) journal_->Dropped();
    pending_.pop_back();
}

bool TNativeLog::Flush(const std::string& base) {
    // With nothing pending, no file is touched or created.
    if (pending_.empty()) return true;
    // One text per file, in the order of kNativeLogSuffixes.
    std::string text[4];
    for (const TUndoEntry& e : pending_) {
        text[0] += e.action + "\r\n";
        text[1] += e.data + "\r\n";
        text[2] += std::to_string(e.weight) + "\r\n";
        text[3] += e.bitness + "\r\n";
    }
    for (int k = 0; k < 4; ++k) {
        // On failure pending_ is kept, so a later Flush can write it.
        if (!AppendToFile(base + kNativeLogSuffixes[k], text[k])) return false;
    }
    pending_.clear();
    return true;
}

// Accepts a log base from a variable's value and flushes pending entries there; "" means refused.
std::string AcceptNativeLogBase(TNativeLog& log, const std::string& value,
                                const std::string& defaultBase) {
    // An empty value flushes to the default base; the result of Flush is not checked.
    if (value.empty()) {
        log.Flush(defaultBase);
        return value;
    }
    // "FALSE", in any case, is accepted without a flush, so entries stay pending.
    if (SameTextAscii(value, "FALSE")) return value;
    const int present = NativeLogFilesPresent(value);
    // One to three of the files present is refused, so that no set of files with gaps is appended
    // to.
    if (present != 0 && present != 4) return std::string();
    if (present == 0) {
        for (const char* suffix : kNativeLogSuffixes) AppendToFile(value + suffix, "");
        // Creating the four empty files tests that the folder exists.
        if (!NativeLogComplete(value)) return std::string();  // the folder is not there
    }
    log.Flush(value);
    return value;
}

TNativeLog& NativeLog() {
    // A function-local static: one log per process, built on first use.
    static TNativeLog log;
    return log;
}

namespace {

// Weights allow 19 digits, and any 19-digit decimal fits in uint64_t.
bool IsDecimal(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A registry root by its handle value: a signed 32-bit decimal.
bool IsRootValue(std::string_view text) {
    // One leading minus is allowed before up to ten digits, so -2147483646 passes.
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    return IsDecimal(text, 10);
}

bool IsHex(std::string_view text) {
    // Hex pairs only; empty text passes.
    if (text.size() % 2) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsKnownAction(std::string_view action, bool restores) {
    for (std::string_view known :
         {undo::kDeleteRegistry, undo::kDeleteFile, undo::kUnregisterFile, undo::kUnshareFile,
          undo::kUnshareSelfRegistering, undo::kRemoveAssembly, undo::kDeleteService,
          undo::kDeleteOdbcDriver, undo::kDeleteEnvironment, undo::kRemoveIniEntry,
          undo::kRemoveOdbcDsn, undo::kDeleteFolder})
        if (action == known) return true;
    // Restore actions are known only when restores is set; ParseNativeLog passes false.
    return restores &&
           (action == restore::kFile || action == restore::kRegistry || action == restore::kIniEntry);
}

// The fields of an action that name paths the step acts on.
std::string FieldsFault(std::string_view action, const std::vector<std::string>& f) {
    // A missing field passes only when optional, and an empty field only when optional; any other
    // field must be an absolute path.
    auto path = [&](size_t n, bool optional) {
        if (n >= f.size()) return optional;
        return (optional && f[n].empty()) || IsAbsoluteWindowsPath(f[n]);
    };
    auto named = [&](size_t n) { return n < f.size() && !f[n].empty(); };
    if (action == undo::kDeleteRegistry) {
        if (f.size() < 3 || !IsRootValue(f[0]) || f[1].empty()) return "a registry entry without its key";
        // The keys the write created: the value's key or one of its parents.
        const std::string key = AsciiLowerCase(f[1]) + "\\";
        for (size_t n = 3; n < f.size(); ++n)
            if (f[n].empty() || key.compare(0, f[n].size() + 1, AsciiLowerCase(f[n]) + "\\") != 0)
                return "a created key outside the value's key";
        return "";
    }
    if (action == undo::kDeleteFile || action == undo::kUnregisterFile ||
        action == undo::kUnshareFile || action == undo::kUnshareSelfRegistering)
        return f.size() == 1 && path(0, false) ? "" : "not one absolute path";
    if (action == undo::kRemoveAssembly || action == undo::kDeleteService ||
        action == undo::kRemoveOdbcDsn)
        return named(0) ? "" : "no name";
    if (action == undo::kDeleteOdbcDriver)
        return named(0) && path(1, true) && path(2, true) ? "" : "a driver file that is not absolute";
    if (action == undo::kDeleteEnvironment)
        return f.size() >= 6 && IsRootValue(f[0]) && named(1) ? "" : "an incomplete environment entry";
    if (action == undo::kRemoveIniEntry || action == restore::kIniEntry)
        return f.size() == 4 && path(0, false) ? "" : "an INI file that is not absolute";
    if (action == undo::kDeleteFolder) {
        if (f.empty()) return "no folder";
        for (size_t n = 0; n < f.size(); ++n)
            if (!path(n, false)) return "a folder that is not absolute";
        return "";
    }
    if (action == restore::kFile)
        return f.size() == 2 && path(0, false) && path(1, false) ? "" : "not two absolute paths";
    if (action == restore::kRegistry)
        return f.size() == 5 && IsRootValue(f[0]) && named(1) && IsDecimal(f[3], 10) && IsHex(f[4])
                   ? ""
                   : "an incomplete registry value";
    // Every action IsKnownAction knows has a rule above, so this is reached only by actions
    // UndoEntryFault has already rejected.
    return "";
}

// Lines ended by LF (a CR before it dropped); false when the last line has no
// line break (the file was cut) or a line holds a NUL.
bool SplitLogLines(const std::string& text, std::vector<std::string>& lines) {
    if (text.find('\0') != std::string::npos) return false;
    // Empty text gives no lines and passes.
    if (!text.empty() && text.back() != '\n') return false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        // The final LF means find always succeeds here.
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

}  // namespace

bool IsAbsoluteWindowsPath(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // A drive form such as "C:\".
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
    // A UNC path names its server and share.
    if (path.size() >= 5 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
        const size_t share = path.find('\\', 2);
        return share != std::string_view::npos && share + 1 < path.size() && path[share + 1] != '\\';
    }
    return false;
}

std::string UndoEntryFault(const TUndoEntry& entry, bool restores) {
    if (!IsKnownAction(entry.action, restores)) return "an unknown action";
    // Empty bitness is allowed.
    if (!entry.bitness.empty() && entry.bitness != kModeWin32 && entry.bitness != "x64" &&
        entry.bitness != "ia64")
        return "an unknown bitness";
    // The three-character view includes NUL; a break inside a field would shift the lines of the
    // four files.
    for (const std::string* text : {&entry.action, &entry.data, &entry.bitness})
        if (text->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "a line break inside a line";
    return FieldsFault(entry.action, UndoFields(entry.action, entry.data));
}

std::string UndoEntriesFault(const std::vector<TUndoEntry>& entries, bool restores) {
    // An unregister entry must name a file that an earlier entry deletes, compared without case,
    // so the delete entry must come first.
    std::set<std::string> installed;  // lower-case files the entries so far delete again
    for (size_t i = 0; i < entries.size(); ++i) {
        const TUndoEntry& e = entries[i];
        std::string fault = UndoEntryFault(e, restores);
        const std::vector<std::string> f = fault.empty() ? UndoFields(e.action, e.data)
                                                         : std::vector<std::string>();
        if (fault.empty() && e.action == undo::kDeleteFile) installed.insert(AsciiLowerCase(f[0]));
        if (fault.empty() && e.action == undo::kUnregisterFile &&
            !installed.count(AsciiLowerCase(f[0])))
            fault = "a file to unregister that the product did not install";
        if (!fault.empty())
            return "entry " + std::to_string(i + 1) + " (" + e.action.substr(0, 40) + "): " + fault;
    }
    return "";
}

TNativeLogRead ParseNativeLog(const TNativeLogFiles& files) {
    TNativeLogRead read;
    int present = 0;
    for (const auto& file : files) present += file.has_value();
    // No file at all is an empty log without a fault.
    if (present == 0) return read;
    std::vector<std::string> lines[4];
    for (int k = 0; k < 4; ++k) {
        if (!files[k]) {
            read.fault = std::string("the file ") + kNativeLogSuffixes[k] + " is missing";
            return read;
        }
        if (!SplitLogLines(*files[k], lines[k])) {
            read.fault = std::string("the file ") + kNativeLogSuffixes[k] + " is cut or holds a NUL";
            return read;
        }
    }
    // Each entry takes one line in every file, so the counts must match.
    for (int k = 1; k < 4; ++k)
        if (lines[k].size() != lines[0].size()) {
            read.fault = "the four files hold different numbers of lines (" +
                         std::to_string(lines[0].size()) + ", " + std::to_string(lines[1].size()) +
                         ", " + std::to_string(lines[2].size()) + ", " +
                         std::to_string(lines[3].size()) + ")";
            return read;
        }
    std::vector<TUndoEntry> entries;
    for (size_t i = 0; i < lines[0].size(); ++i) {
        if (!IsDecimal(lines[2][i], 19)) {
            read.fault = "entry " + std::to_string(i + 1) + ": the weight is not a number";
            return read;
        }
        // IsDecimal has capped the weight at 19 digits, so strtoull cannot overflow.
        entries.push_back({lines[0][i], lines[1][i], std::strtoull(lines[2][i].c_str(), nullptr, 10),
                           lines[3][i]});
    }
    read.fault = UndoEntriesFault(entries, false);
    // Entries are filled only when no entry has a fault.
    if (read.fault.empty()) read.entries = std::move(entries);
    return read;
}

TNativeLogFiles ReadNativeLogFiles(const std::string& base) {
    TNativeLogFiles files;
    for (int k = 0; k < 4; ++k) files[k] = ReadWholeFile(base + kNativeLogSuffixes[k]);
    return files;
}

TNativeLogRead ReadNativeLog(const std::string& base) {
    return ParseNativeLog(ReadNativeLogFiles(base));
}

std::string NativeLogDigest(const TNativeLogFiles& files) {
    std::string all;
    for (const auto& file : files) {
        const std::string text = file.value_or(std::string());
        // The length before each file keeps the boundaries apart: "ab" and "c" give "2:ab1:c",
        // while "a" and "bc" give "1:a2:bc"; a missing file hashes like an empty one.
        all += std::to_string(text.size()) + ":" + text;
    }
    return Sha256Hex(all);
}

std::string NativeLogBase(const std::string& engineCache, const std::string& productCode) {
    // The four suffixes are appended to this base.
    return WithBackslash(engineCache, "\\/") + productCode;
}

int NativeLogFilesPresent(const std::string& base) {
    int present = 0;
    for (const char* suffix : kNativeLogSuffixes) present += FileExists(base + suffix);
    return present;
}

bool NativeLogComplete(const std::string& base) {
    return NativeLogFilesPresent(base) == 4;
}

}  // namespace qv
