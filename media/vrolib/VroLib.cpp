// vro.lib: the archive library of the engine, over the portable 7-Zip reader.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "ArchiveError.h"
#include "ArchiveReader.h"
#include "Extractor.h"
#include "Win32Files.h"
#include "uSevenZipAPI.h"

namespace {

using namespace qv::sevenzip;

// Encrypted data is decoded this far when a listing checks the password.
constexpr uint64_t kPasswordProbeBytes = uint64_t(1) << 20;

// Files are written on a second thread when they average less than this.
constexpr uint64_t kOverlapBelowAverageSize = uint64_t(1) << 20;

// One code for the whole process, shared by every thread: whichever call finishes last sets it.
std::atomic<int32_t> gLastError{0};

// Unsupported formats, damaged headers and wrong passwords all map to the single cannot-open code.
int32_t CodeFor(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound:
            return kVroErrorNotFound;
        case ErrorKind::UnsafePath:
            return kVroErrorIllegalPath;
        case ErrorKind::Unsupported:
        case ErrorKind::Corrupt:
        case ErrorKind::WrongPassword:
            return kVroErrorCannotOpen;
        case ErrorKind::DataError:
            return kVroErrorData;
        case ErrorKind::WriteError:
            return kVroErrorWrite;
        case ErrorKind::Cancelled:
            return kVroErrorCancelled;
    }
    return kVroErrorCannotOpen;
}

// Runs body and turns every failure into the last error code; answers success.
template <typename F>
bool Guard(F body) {
    try {
        body();
        // A success clears the code, so GetLastArchiveError answers 0 after it.
        gLastError = 0;
        return true;
    } catch (const ArchiveError& e) {
        gLastError = CodeFor(e.kind());
    } catch (const std::bad_alloc&) {
        gLastError = kVroErrorOutOfMemory;
    } catch (...) {
        // Any other exception, including one from the standard library, is reported as
        // cannot-open.
        gLastError = kVroErrorCannotOpen;
    }
    return false;
}

PasswordSource MakePasswordSource(const char* password, TPasswordCallback callback) {
    // Copied into the closure because the source may be called after this function has returned.
    std::string given = password ? password : "";
    return [given, callback]() -> std::optional<std::u16string> {
        std::string text = given;
        // The given password wins; the callback is asked only when none was given, and is asked
        // again on each call of the source.
        if (text.empty() && callback) {
            char buffer[kVroPasswordBufferSize] = {};
            if (!callback(buffer)) return std::nullopt;
            // Forces a terminator, so a callback that fills all 1024 bytes yields at most 1023
            // characters.
            buffer[kVroPasswordBufferSize - 1] = '\0';
            text = buffer;
        }
        if (text.empty()) return std::nullopt;
        std::wstring wide = vro::AnsiToWide(text);
        return std::u16string(wide.begin(), wide.end());
    };
}

// The listed form of an entry name: ANSI, folders separated by '\'.
std::string ListedName(const Entry& e) {
    std::string name = vro::WideToAnsi(std::wstring(e.name.begin(), e.name.end()));
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The form a requested name is matched in: '/' as '\\', A-Z as a-z.
std::string MatchKey(std::string name) {
    for (char& c : name) {
        if (c == '/') c = '\\';
        // Only ASCII letters are folded: "Docs/Read.TXT" becomes "docs\read.txt", while ANSI bytes
        // above 0x7F must match exactly.
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return name;
}

// Marks the entries whose listed names were requested; every requested name must
// name at least one entry. A sorted index keeps this linear-logarithmic in the
// number of entries and names (the engine requests every listed name).
std::vector<bool> SelectRequested(const std::vector<Entry>& all, const TArchiveFileList& files) {
    std::vector<std::pair<std::string, size_t>> index;
    index.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) index.emplace_back(MatchKey(ListedName(all[i])), i);
    // Sorted by key, then by entry position, so equal keys sit side by side for the lower_bound
    // search.
    std::sort(index.begin(), index.end());
    std::vector<bool> selected(all.size(), false);
    for (int32_t k = 0; k < files.count; ++k) {
        const std::string wanted = MatchKey(files.names[k] ? files.names[k] : "");
        auto it = std::lower_bound(
            index.begin(), index.end(), wanted,
            [](const auto& item, const std::string& key) { return item.first < key; });
        // A single missing name fails the whole call with the illegal-path code.
        if (it == index.end() || it->first != wanted)
            Fail(ErrorKind::UnsafePath, "a requested name is not in the archive");
        // Every entry with that key is selected, so duplicate names and names that differ only in
        // ASCII case are extracted together; a name requested twice only marks them again.
        for (; it != index.end() && it->first == wanted; ++it) selected[it->second] = true;
    }
    return selected;
}

// Owns the listed names; each record's name points into names, so neither vector may change until
// CloseListArchive deletes the handle.
struct ListHandle {
    std::vector<std::string> names;
    std::vector<TArchiveEntry> entries;
};

class CallbackObserver : public ExtractObserver {
  public:
    CallbackObserver(TProgressCallback progress, TEntryCallback entry, int32_t count)
        : progress_(progress), entry_(entry), count_(count) {}
    bool Progress(const Entry& e, uint64_t done, uint64_t total) override {
        // Entries are told apart by address, so all ticks of one entry must pass the same Entry
        // object; its name is converted once per entry.
        if (&e != last_) {
            last_ = &e;
            name_ = ListedName(e);
            // The entry callback sees a running index from 0 and the count of selected entries;
            // its 0 answer makes Progress answer false before any progress of that entry.
            if (entry_ && !entry_(index_++, count_)) return false;
        }
        // A null progress callback means go on; done is split into 32-bit halves, so 0x100000010
        // passes low 0x10 and high 1, while total is passed whole.
        return !progress_ || progress_(name_.c_str(), uint32_t(done), uint32_t(done >> 32), total);
    }

  private:
    TProgressCallback progress_;
    TEntryCallback entry_;
    int32_t count_;
    int32_t index_ = 0;
    const Entry* last_ = nullptr;
    std::string name_;
};

}  // namespace

extern "C" {

// The calls with UTF-16 paths do the work; the ANSI ones convert and call them.
VRO_API intptr_t VRO_CALL OpenListArchiveW(const wchar_t* archive, int32_t,
                                           TPasswordCallback passwordCallback, int32_t, int32_t,
                                           int32_t, const char* password, TArchiveEntry** entries,
                                           int32_t* count) {
    ListHandle* handle = nullptr;
    bool ok = Guard([&] {
        // Missing pointers are reported as not found, code 1001; the reserved arguments are not
        // checked.
        if (!archive || !entries || !count) Fail(ErrorKind::NotFound, "no archive");
        vro::Win32InFile file(archive);
        ArchiveReader reader(file, MakePasswordSource(password, passwordCallback));
        // Only an archive with encrypted data is probed, so a password given for one without
        // encrypted data is not checked here.
        if (reader.AnyEncrypted()) VerifyPassword(reader, kPasswordProbeBytes);
        auto h = std::make_unique<ListHandle>();
        const auto& all = reader.Entries();
        h->names.reserve(all.size());
        // Marks folders already reported, so each folder's packed size appears once, on its first
        // entry with data, and summing packedSize over all records counts every folder once.
        std::vector<bool> folderSeen(reader.Folders().size(), false);
        for (const Entry& e : all) {
            h->names.push_back(ListedName(e));
            TArchiveEntry rec{};
            rec.size = e.size;
            if (e.hasStream && !folderSeen[e.folder]) {
                folderSeen[e.folder] = true;
                rec.packedSize = reader.FolderPackedSize(e.folder);
            }
            rec.crc = e.crc.value_or(0);
            rec.isFolder = e.isDirectory ? 1 : 0;
            rec.modifiedLow = uint32_t(e.modified.value_or(0));
            rec.modifiedHigh = uint32_t(e.modified.value_or(0) >> 32);
            // Entries without stored attributes get the directory flag when they are folders, and
            // only the low 16 bits are kept.
            rec.attributes =
                e.attributes.value_or(e.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0) & 0xFFFF;
            h->entries.push_back(rec);
        }
        // Names are pointed to only after both vectors are complete, since growing either vector
        // could move the strings or the records.
        for (size_t i = 0; i < all.size(); ++i) h->entries[i].name = h->names[i].c_str();
        *entries = h->entries.data();
        *count = int32_t(h->entries.size());
        // Released only after the outputs are set; a throw before this frees the handle and the
        // call answers 0.
        handle = h.release();
    });
    return ok ? reinterpret_cast<intptr_t>(handle) : 0;
}

VRO_API intptr_t VRO_CALL OpenListArchive(const char* archive, int32_t,
                                          TPasswordCallback passwordCallback, int32_t, int32_t,
                                          int32_t, const char* password, TArchiveEntry** entries,
                                          int32_t* count) {
    // The converted path lives in a local so its pointer stays valid during the call; a null
    // archive stays null so the UTF-16 call reports not found.
    const std::wstring path = archive ? vro::AnsiToWide(archive) : std::wstring();
    return OpenListArchiveW(archive ? path.c_str() : nullptr, 0, passwordCallback, 0, 0, 0,
                            password, entries, count);
}

VRO_API void VRO_CALL CloseListArchive(intptr_t handle) {
    // Deleting a 0 handle does nothing; the entry array handed out by the listing is freed with
    // it.
    delete reinterpret_cast<ListHandle*>(handle);
}

VRO_API int32_t VRO_CALL ExtractArchiveW(const wchar_t* archive, int32_t mode,
                                         const wchar_t* target, const TArchiveFileList* files,
                                         uint8_t askOverwrite, const char* password,
                                         TPasswordCallback passwordCallback,
                                         TProgressCallback progressCallback,
                                         TEntryCallback entryCallback,
                                         TOverwriteCallback overwriteCallback) {
    bool ok = Guard([&] {
        if (!archive) Fail(ErrorKind::NotFound, "no archive");
        // Any mode other than 0 writes files and needs a non-empty target; mode 0 only tests and
        // passes no target on.
        if (mode != 0 && (!target || !*target)) Fail(ErrorKind::WriteError, "no target folder");
        vro::Win32InFile file(archive);
        ArchiveReader reader(file, MakePasswordSource(password, passwordCallback));
        const auto& all = reader.Entries();
        // Null files or a count of 0 or below selects every entry.
        const std::vector<bool> selected = files && files->count > 0
                                               ? SelectRequested(all, *files)
                                               : std::vector<bool>(all.size(), true);
        // Counts folders as well as files; this is the count the entry callback sees.
        const int32_t count = int32_t(std::count(selected.begin(), selected.end(), true));
        CallbackObserver observer(progressCallback, entryCallback, count);
        if (mode == 0) {
            ExtractEntries(reader, selected, nullptr, &observer);
            return;
        }
        // Asking needs both the flag and a callback; without a callback existing files are
        // replaced, and overlap stays possible.
        const bool asking = askOverwrite != 0 && overwriteCallback;
        vro::Win32Target out(target, asking, overwriteCallback);
        // With a second CPU, small files are written while decoding goes on (measured:
        // it pays for many small files, while large ones lost speed). Overwrite
        // questions stay on the caller's thread, so asking keeps one thread.
        uint64_t bytes = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (selected[i]) bytes += all[i].size;
        // Folders count toward count and so pull the average down: 50,000 selected entries holding
        // 50,000,000 bytes average 1,000 bytes, below 1 MiB, so writing overlaps.
        const bool smallFiles = count > 0 && bytes / uint64_t(count) < kOverlapBelowAverageSize;
        // hardware_concurrency answers 0 when unknown, which also keeps one thread.
        const bool overlap = !asking && smallFiles && std::thread::hardware_concurrency() > 1;
        ExtractEntries(reader, selected, &out, &observer, overlap);
    });
    return ok ? 1 : 0;
}

VRO_API int32_t VRO_CALL ExtractArchive(const char* archive, int32_t mode, const char* target,
                                        const TArchiveFileList* files, uint8_t askOverwrite,
                                        const char* password, TPasswordCallback passwordCallback,
                                        TProgressCallback progressCallback,
                                        TEntryCallback entryCallback,
                                        TOverwriteCallback overwriteCallback) {
    // Both paths are converted and kept alive in locals; nulls stay null so the UTF-16 call
    // reports them.
    const std::wstring from = archive ? vro::AnsiToWide(archive) : std::wstring();
    const std::wstring to = target ? vro::AnsiToWide(target) : std::wstring();
    return ExtractArchiveW(archive ? from.c_str() : nullptr, mode, target ? to.c_str() : nullptr,
                           files, askOverwrite, password, passwordCallback, progressCallback,
                           entryCallback, overwriteCallback);
}

VRO_API int32_t VRO_CALL GetLastArchiveError(int32_t) {
    return gLastError;
}

}  // extern "C"
