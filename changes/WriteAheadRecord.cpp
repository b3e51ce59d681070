/*
 * Keeps an on-disk record of how to take back a run's changes: before each change, its undo or
 * restore step is appended as a signed line, so a later run can roll back what an interrupted run
 * left. WriteAhead gives the one record per process. Prepare points it at a path, and Open creates
 * or resumes the file lazily, keeping an earlier run's unfinished steps first and refusing an
 * untrusted or invalid record. Intend, Collected, WillWrite and SaveFile append steps, which
 * steps_ mirrors in memory, and Commit or Discard delete the record, its saved copies, its key and
 * the folders made for it.
 */
#include "WriteAheadRecord.h"

#include <shlobj.h>

#include <algorithm>
#include <optional>

#include "Bitness.h"
#include "EngineCacheFolder.h"
#include "IntegrityStore.h"
#include "NativeSystem.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoPass.h"
#include "WholeFile.h"
#include "WideFiles.h"
#include "WriteAheadText.h"

namespace qv {

using native::WidePath;

namespace {

// Saved copies sit beside the record: "P.native.record" keeps them in "P.native.record.files".
std::string FilesFolder(const std::string& path) {
    return path + ".files";
}

// An INI entry as it stands; nullopt when the key is not there.
std::optional<std::string> IniValue(const std::string& file, const std::string& section,
                                    const std::string& key) {
    if (!win::PathExists(WidePath(file))) return std::nullopt;
    // GetPrivateProfileStringA cuts a longer value down to fit this buffer.
    char buffer[32768];
    // Returned in place of a missing key, so comparing against it tells a missing key apart from
    // an empty value.
    const char* absent = "\x01\x02";
    GetPrivateProfileStringA(section.c_str(), key.c_str(), absent, buffer, sizeof buffer,
                             file.c_str());
    if (std::string(buffer) == absent) return std::nullopt;
    return std::string(buffer);
}

}  // namespace

// Joins with exactly one backslash: "C:\Cache" and "C:\Cache\" both give
// "C:\Cache\<code>.native.record".
std::string WriteAheadRecordPath(const std::string& engineCache, const std::string& productCode) {
    std::string folder = engineCache;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + productCode + ".native.record";
}

TWriteAheadRecord::~TWriteAheadRecord() {
    Close();
}

void TWriteAheadRecord::Prepare(const std::string& path, bool perMachine) {
    // The same path keeps the open handle and everything collected, so callers may call this
    // repeatedly; another path closes and forgets all of it, a failure included.
    if (path == path_) return;
    Close();
    path_ = path;
    perMachine_ = perMachine;
    refusal_.clear();
    key_.clear();
    chain_.clear();
    failed_ = false;
    steps_.clear();
    savedFiles_.clear();
    createdFolders_.clear();
    intended_.clear();
}

bool TWriteAheadRecord::Open() {
    if (Active()) return true;
    // Once failed_ is set, Open keeps returning false until Prepare switches to another path, so
    // every later step is skipped.
    if (path_.empty() || failed_) return false;
    // The folders on the way that are not there yet, deepest first; the cache
    // folder gets the engine's access list.
    const std::string folder = native::ParentFolder(path_);
    std::vector<std::string> made;
    // The new folders are added to createdFolders_ so that Commit can remove them again.
    if (!win::PathExists(WidePath(folder))) CreateEngineCacheFolder(folder, perMachine_, &made);
    createdFolders_.insert(createdFolders_.end(), made.begin(), made.end());
    const bool existed = win::PathExists(WidePath(path_));
    // Both the folder and the record file are checked; when both fail, the file's reason is the
    // one kept.
    for (const std::string& p : {folder, path_})
        if (const std::string why = UntrustedReason(p); !why.empty()) refusal_ = p + ": " + why;
    TRecordRead earlier;
    if (existed && refusal_.empty()) {
        // An earlier run's unfinished steps stay in front of this run's.
        earlier = ReadWriteAheadRecord(path_);
        if (earlier.check != TRecordCheck::Valid) refusal_ = path_ + ": " + earlier.fault;
    }
    if (!refusal_.empty()) {
        failed_ = true;
        return false;
    }
    // The secret is stored before the record exists: a record without one is
    // never carried out.
    key_ = existed ? RecordKey(path_) : CreateRecordKey(path_);
    if (!key_.empty())
        handle_ = CreateFileW(WidePath(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        failed_ = true;
        return false;
    }
    if (existed) {
        steps_ = earlier.steps;
        chain_ = earlier.chain;
        createdFolders_.insert(createdFolders_.end(), earlier.createdFolders.begin(),
                               earlier.createdFolders.end());
    } else {
        // A new record begins with its magic, its version and the folders made for it, so a reader
        // of a left-over record knows which folders to remove.
        std::vector<std::string> header = {kRecordMagic, kRecordVersion};
        header.insert(header.end(), createdFolders_.begin(), createdFolders_.end());
        Append(header);
    }
    return true;
}

// One line, on the disk before the call returns (unless more lines follow).
void TWriteAheadRecord::Append(const std::vector<std::string>& fields, bool flush) {
    // Passing flush as false lets a caller write several lines before one flush.
    Write(SignedRecordLine(fields, key_, chain_), flush);
}

// A failed or short write, or a failed flush, sets failed_, which stops a later Open from
// reopening the record.
void TWriteAheadRecord::Write(const std::string& lines, bool flush) {
    DWORD written = 0;
    if (!WriteFile(handle_, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) ||
        written != lines.size() || (flush && !FlushFileBuffers(handle_)))
        failed_ = true;
}

void TWriteAheadRecord::Intend(const std::vector<std::string>& targets, bool files) {
    // Notes the folders and, when files is true, the files that a coming batch of writes will
    // create, so that a rollback deletes them; intended_ keeps them so that neither Intend nor
    // Collected records them twice.
    if (path_.empty() || targets.empty() || !Open()) return;
    std::set<std::string> known;    // folders seen to exist
    std::set<std::string> missing;  // folders seen missing now: nothing is in them yet
    std::vector<std::string> folders, newFiles;
    for (const std::string& target : targets) {
        // Walks up from the target's parent until it reaches an existing folder or one already
        // handled, collecting each missing folder on the way.
        for (std::string f = native::ParentFolder(target); !f.empty();
             f = native::ParentFolder(f)) {
            const std::string key = AsciiLowerCase(f);
            if (known.count(key) || intended_.count(key)) break;
            if (win::PathExists(WidePath(f))) {
                known.insert(key);
                break;
            }
            intended_.insert(key);
            missing.insert(key);
            folders.push_back(f);
        }
        // A file in a folder that is not there yet is new: no look-up for it.
        if (files &&
            (missing.count(AsciiLowerCase(native::ParentFolder(target))) ||
             !win::PathExists(WidePath(target))) &&
            intended_.insert(AsciiLowerCase(target)).second)
            newFiles.push_back(target);
    }
    // Parents before their children, so that a rollback (newest first) empties a
    // folder before it comes to it.
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    // With only C:\A present, the target C:\A\B\C\f adds C:\A\B\C and then C:\A\B; sorting puts
    // C:\A\B first, so a rollback removes f, then C:\A\B\C, then C:\A\B.
    std::vector<TUndoEntry> entries;
    for (const std::string& f : folders) entries.push_back(DeleteFolderEntry({f}, BitnessMode()));
    for (const std::string& f : newFiles)
        entries.push_back(SingleFieldEntry(undo::kDeleteFile, f, 0, BitnessMode()));
    // All the steps in one write, and one flush.
    std::string lines;
    for (const TUndoEntry& e : entries) {
        lines += SignedRecordLine({kRecordStep, e.action, e.data, std::to_string(e.weight), e.bitness},
                                  key_, chain_);
        steps_.push_back(e);
    }
    if (!lines.empty()) Write(lines, true);
}

// True only for a delete-file or delete-folder entry whose every path Intend noted; such an entry
// already has its step on disk.
bool TWriteAheadRecord::Intended(const TUndoEntry& entry) const {
    if (entry.action != undo::kDeleteFile && entry.action != undo::kDeleteFolder) return false;
    const std::vector<std::string> paths = UndoFields(entry.action, entry.data);
    for (const std::string& p : paths)
        if (!intended_.count(AsciiLowerCase(p))) return false;
    return !paths.empty();
}

void TWriteAheadRecord::Step(const TUndoEntry& entry) {
    if (!Open()) return;
    Append({kRecordStep, entry.action, entry.data, std::to_string(entry.weight), entry.bitness});
    steps_.push_back(entry);
}

void TWriteAheadRecord::Collected(const TUndoEntry& entry) {
    // Writes a restore step before the entry itself, so a rollback, running newest first, undoes
    // the change and then puts the old registry value, file or INI value back.
    if (path_.empty() || Intended(entry)) return;
    const std::vector<std::string> f = UndoFields(entry.action, entry.data);
    auto field = [&](size_t n) { return n < f.size() ? f[n] : std::string(); };
    // An entry without a bitness reads the registry in the Win32 view.
    const std::string bitness = entry.bitness.empty() ? std::string(kModeWin32) : entry.bitness;
    auto saveValue = [&](const std::string& root, const std::string& key, const std::string& name) {
        HKEY handle = native::RootFromHandleValue(root);
        if (!handle) return;
        const native::TRegistryValue old =
            native::ReadValue(handle, key, name, native::ViewOf(bitness));
        // A value that is not there before the run gets no restore step; the entry's own delete
        // removes it.
        if (old.present)
            Step({std::string(restore::kRegistry),
                  JoinCommaText({root, key, name, std::to_string(old.type), HexText(old.bytes)}), 0,
                  bitness});
    };
    if (entry.action == undo::kDeleteRegistry) {
        saveValue(field(0), field(1), field(2));
    } else if (entry.action == undo::kDeleteEnvironment) {
        saveValue(field(0), field(1), field(2));
    } else if (entry.action == undo::kDeleteFile) {
        if (win::PathExists(WidePath(field(0)))) SaveFile(field(0));
    } else if (entry.action == undo::kRemoveIniEntry) {
        const std::string& file = field(0);
        // An INI file that is missing now is created by the change, so the rollback deletes it
        // rather than restoring a value.
        if (!win::PathExists(WidePath(file))) {
            // A new INI file goes again with the rollback.
            Step(SingleFieldEntry(undo::kDeleteFile, file, 0, bitness));
        } else if (const std::optional<std::string> old = IniValue(file, field(1), field(2))) {
            Step({std::string(restore::kIniEntry), JoinCommaText({file, field(1), field(2), *old}),
                  0, bitness});
        }
    }
    Step(entry);
}

void TWriteAheadRecord::Dropped() {
    // Nothing is written while the record is closed; otherwise the newest step is withdrawn both
    // on disk and in steps_.
    if (!Active()) return;
    Append({kRecordDrop});
    DropLastUndoEntry(steps_);
}

void TWriteAheadRecord::SaveFile(const std::string& path) {
    if (path_.empty() || !win::FileExists(WidePath(path))) return;
    const std::string lower = AsciiLowerCase(path);
    // Each path is copied once per record, compared without case, so the copy holds the content
    // from before the run's first write to it.
    if (std::find(savedFiles_.begin(), savedFiles_.end(), lower) != savedFiles_.end()) return;
    if (!Open()) return;
    const std::string folder = FilesFolder(path_);
    // Copies go into a folder of the record's own, never through a link put there.
    const DWORD attributes = win::PathAttributes(WidePath(folder));
    // An existing reparse point or plain file at the folder's name refuses the record and stops
    // all further steps.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        refusal_ = folder + ": a link or a file in place of the record's folder";
        failed_ = true;
        return;
    }
    CreateDirectoryW(WidePath(folder).c_str(), nullptr);
    std::string copy;
    // Numbering continues from saved_ and skips names that are already taken, such as copies left
    // by an earlier run.
    do {
        copy = folder + "\\" + std::to_string(saved_++);
    } while (win::PathExists(WidePath(copy)));
    // The copy is complete before the step names it: a step whose copy is
    // missing was never reached.
    const std::string partial = copy + ".part";
    // Copying to ".part" and then renaming means a copy named by a step is always whole.
    if (!CopyFileW(WidePath(path).c_str(), WidePath(partial).c_str(), FALSE) ||
        !MoveFileExW(WidePath(partial).c_str(), WidePath(copy).c_str(), MOVEFILE_WRITE_THROUGH)) {
        failed_ = true;
        return;
    }
    savedFiles_.push_back(lower);
    Step({std::string(restore::kFile), JoinCommaText({path, copy}), 0, BitnessMode()});
}

void TWriteAheadRecord::WillWrite(const std::string& path) {
    // An existing file is saved before it is overwritten; a missing one gets a delete step, so a
    // rollback removes what the write creates.
    if (win::PathExists(WidePath(path)))
        SaveFile(path);
    else
        Step(SingleFieldEntry(undo::kDeleteFile, path, 0, BitnessMode()));
}

void TWriteAheadRecord::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

void TWriteAheadRecord::Commit() {
    // A record file left on disk also counts when this process never opened it.
    const bool had = Active() || (!path_.empty() && win::PathExists(WidePath(path_)));
    Close();
    if (had) {
        DeleteFileW(WidePath(path_).c_str());
        native::RemoveTree(FilesFolder(path_));
        RemoveRecordKey(path_);
        // Folders made only for the record go again when nothing else came into them.
        for (const std::string& f : createdFolders_) RemoveDirectoryW(WidePath(f).c_str());
    }
    steps_.clear();
    savedFiles_.clear();
    createdFolders_.clear();
    intended_.clear();
    key_.clear();
    chain_.clear();
}

void TWriteAheadRecord::Discard() {
    // Discard and Commit remove the same things; only the caller's intent differs.
    Commit();
}

TWriteAheadRecord& WriteAhead() {
    // A function-local static: one record per process, built on the first call.
    static TWriteAheadRecord record;
    return record;
}

TRecordRead ReadWriteAheadRecord(const std::string& path) {
    TRecordRead read;
    // A missing file returns the default read unchanged.
    if (!win::PathExists(WidePath(path))) return read;
    // An untrusted folder or file is refused before any of its text is read.
    for (const std::string& p : {native::ParentFolder(path), path})
        if (const std::string why = UntrustedReason(p); !why.empty()) {
            read.check = TRecordCheck::Refused;
            read.fault = "\"" + p + "\" cannot be trusted: " + why;
            return read;
        }
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        read.check = TRecordCheck::Refused;
        read.fault = "it cannot be read";
        return read;
    }
    // The stored key checks the signed lines, and the files folder lets the parser locate saved
    // copies.
    return ParseWriteAheadRecord(*text, RecordKey(path), FilesFolder(path));
}

void RemoveWriteAheadRecord(const std::string& path,
                            const std::vector<std::string>& createdFolders) {
    DeleteFileW(WidePath(path).c_str());
    native::RemoveTree(FilesFolder(path));
    RemoveRecordKey(path);
    for (const std::string& f : createdFolders) RemoveDirectoryW(WidePath(f).c_str());
}

void RemoveUnstartedWriteAheadRecord(const std::string& path) {
    if (win::PathExists(WidePath(path))) {
        // The file is deleted only when reading reports Absent; any other outcome leaves it, and
        // the function returns before the key is touched.
        if (ReadWriteAheadRecord(path).check != TRecordCheck::Absent) return;  // not ours to drop
        DeleteFileW(WidePath(path).c_str());
    }
    RemoveRecordKey(path);
    // Fails unless the folder is empty.
    RemoveDirectoryW(WidePath(native::ParentFolder(path)).c_str());
}

}  // namespace qv
