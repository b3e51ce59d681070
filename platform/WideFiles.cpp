/*
 * Converts text between ANSI, UTF-8 and UTF-16 and does file work on wide paths. Each file
 * operation passes its path through ApiPath, which adds the long-path prefix once a path nears
 * MAX_PATH. Handle closes what CreateFileW opened on every return and throw. Reads and writes go
 * in chunks that fit a DWORD length. CopyFileData builds on CopyBytes and DeleteAnyFile, and
 * DeleteFolderTree on EmptyFolder, which builds on ListFolder.
 */
#include "WideFiles.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "PathText.h"

namespace qv::win {

namespace {

// Folders must leave room for a file name of 8.3 below them.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

// The first call measures and the second converts; a failing measure gives 0, so the result is
// then empty.
std::wstring Convert(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The same two calls the other way; with null default-character arguments, the code page's own
// default stands in for what it cannot map.
std::string Convert(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

// Quotes the path, in ANSI, for the exception messages below.
std::string Describe(const std::wstring& path) {
    return "\"" + Narrow(path) + "\"";
}

// Owns one handle from CreateFileW and closes it when it leaves scope; INVALID_HANDLE_VALUE, the
// failure value, is never closed. Copying is deleted, so no handle is closed twice.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE h_;
};

}  // namespace

std::wstring Widen(std::string_view ansi) {
    return Convert(CP_ACP, ansi);
}

std::wstring Utf8ToWide(std::string_view utf8) {
    return Convert(CP_UTF8, utf8);
}

std::string Narrow(std::wstring_view wide) {
    return Convert(CP_ACP, wide);
}

std::string WideToUtf8(std::wstring_view wide) {
    return Convert(CP_UTF8, wide);
}

// Example: a name with a letter the code page lacks comes back with "?" in its place and compares
// unequal.
bool FitsAnsi(std::wstring_view wide) {
    return Widen(Narrow(wide)) == wide;
}

std::wstring ApiPath(const std::wstring& path) {
    // A path under 248 characters (MAX_PATH less 12) or one already prefixed passes unchanged; one
    // of 248 or more is made full and prefixed.
    if (path.size() < kShortPathLimit || path.rfind(L"\\\\?\\", 0) == 0) return path;
    // The first call measures including the terminating NUL; the second returns the length without
    // it, hence the resize. A failing measure leaves the path as it was.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    // A UNC path such as \\server\share\x becomes \\?\UNC\server\share\x, with its two leading
    // backslashes dropped.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

uint32_t PathAttributes(const std::wstring& path) {
    return GetFileAttributesW(ApiPath(path).c_str());
}

bool PathExists(const std::wstring& path) {
    return PathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::wstring& path) {
    const DWORD a = PathAttributes(path);
    // INVALID_FILE_ATTRIBUTES has the directory bit set too, so it must be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& path) {
    const DWORD a = PathAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The narrow overloads widen from the ANSI code page and forward.
bool PathExists(const std::string& path) {
    return PathExists(Widen(path));
}

bool FolderExists(const std::string& path) {
    return FolderExists(Widen(path));
}

bool FileExists(const std::string& path) {
    return FileExists(Widen(path));
}

std::optional<std::string> ReadFileFrom(const std::wstring& path, uint64_t offset) {
    // FILE_SHARE_READ lets other readers in but keeps writers out during the read.
    Handle h(CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) throw std::runtime_error("Cannot open " + Describe(path));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size)) throw std::runtime_error("Cannot read " + Describe(path));
    const auto total = static_cast<uint64_t>(size.QuadPart);
    // Example: a 10-byte file read from offset 10 or beyond gives nullopt, not an empty string.
    if (total <= offset) return std::nullopt;
    // Refusing a remainder above SIZE_MAX / 2 keeps the cast to size_t below from truncating.
    if (total - offset > SIZE_MAX / 2) throw std::runtime_error("Too large: " + Describe(path));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    std::string bytes(static_cast<size_t>(total - offset), '\0');
    size_t done = 0;
    bool ok = SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) != 0;
    while (ok && done < bytes.size()) {
        DWORD got = 0;
        // At most 16 MiB per call, which fits ReadFile's DWORD length.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        // A zero-byte read before the expected size counts as failure, so a file that shrinks
        // while being read ends the loop instead of spinning.
        ok = ReadFile(h.get(), bytes.data() + done, chunk, &got, nullptr) && got > 0;
        done += got;
    }
    if (!ok) throw std::runtime_error("Cannot read " + Describe(path));
    return bytes;
}

std::string ReadWholeFile(const std::wstring& path) {
    // An empty file gives an empty string: offset 0 is not below size 0, so nullopt becomes "".
    return ReadFileFrom(path, 0).value_or(std::string());
}

std::optional<std::string> ReadWholeFileNoThrow(const std::wstring& path) {
    try {
        // Catching std::exception covers the runtime_error throws and allocation failure.
        return ReadWholeFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool WriteWholeFile(const std::wstring& path, std::string_view bytes) {
    // CREATE_ALWAYS truncates an existing file; share mode 0 keeps others out while writing.
    Handle h(CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        // A short write also fails; the partly written file is left in place.
        if (!WriteFile(h.get(), bytes.data() + done, chunk, &written, nullptr) || written != chunk)
            return false;
        done += written;
    }
    return true;
}

bool MoveOver(const std::wstring& from, const std::wstring& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to the
    // disk.
    return MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool DeleteAnyFile(const std::wstring& path) {
    const std::wstring api = ApiPath(path);
    // Clearing the attributes first lets read-only files be deleted; this result is ignored, and
    // DeleteFileW's result is the answer.
    SetFileAttributesW(api.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(api.c_str()) != 0;
}

namespace {

// Reads the source to its end in chunks and writes them on; the last error on failure.
bool CopyBytes(HANDLE source, HANDLE target, uint64_t size,
               const std::function<bool(uint64_t)>& onBytes) {
    // A buffer one byte longer than a small file reads it and sees its end in one call.
    constexpr uint64_t kChunk = 1u << 20;
    // Example: a 100-byte file gets a 101-byte buffer, and its first read returns 100 and ends the
    // loop. Files of 1 MiB or more use 1 MiB and stop on a short or empty read.
    const DWORD length = static_cast<DWORD>(std::min(size + 1, kChunk));
    std::unique_ptr<char[]> buffer(new char[length]);
    for (;;) {
        DWORD read = 0, written = 0;
        if (!ReadFile(source, buffer.get(), length, &read, nullptr)) return false;
        // An empty read ends the copy, also for an empty source.
        if (read == 0) return true;
        if (!WriteFile(target, buffer.get(), read, &written, nullptr)) return false;
        if (written != read) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        // onBytes is told of a chunk only after it is written, so a stop leaves those bytes in the
        // target until the caller removes it.
        if (onBytes && !onBytes(read)) {
            SetLastError(ERROR_REQUEST_ABORTED);
            return false;
        }
        if (read < length) return true;  // a short read of a disk file is its end
    }
}

}  // namespace

bool CopyFileData(const std::wstring& from, const std::wstring& to, bool failIfExists,
                  const std::function<bool(uint64_t)>& onBytes) {
    // Readers may share the source, writers may not: a copy onto itself fails
    // with a sharing violation instead of truncating it.
    Handle source(CreateFileW(ApiPath(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.valid()) return false;
    // Not GetFileInformationByHandle: it also asks for the volume's serial number,
    // a round trip to the mount manager under Wine.
    FILE_BASIC_INFO info;
    LARGE_INTEGER size;
    // FILE_BASIC_INFO gives the attributes and the last-write time in one call.
    if (!GetFileInformationByHandleEx(source.get(), FileBasicInfo, &info, sizeof info) ||
        !GetFileSizeEx(source.get(), &size))
        return false;
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_ARCHIVE;
    // Other attributes of the source are dropped. With none of the four, FILE_ATTRIBUTE_NORMAL is
    // used, since it is valid only on its own.
    const DWORD attributes = info.FileAttributes & kept;
    const std::wstring target = ApiPath(to);
    // Not wrapped in Handle: it is closed by hand below so that a failing close is seen.
    // CREATE_NEW makes an existing target fail with ERROR_FILE_EXISTS.
    HANDLE created = CreateFileW(
        target.c_str(), GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
        (attributes ? attributes : FILE_ATTRIBUTE_NORMAL) | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    FILETIME lastWrite;
    // LastWriteTime counts in the same 100-ns units as FILETIME; its low and high 32 bits fill the
    // two halves.
    lastWrite.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart);
    lastWrite.dwHighDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart >> 32);
    bool done = CopyBytes(source.get(), created, static_cast<uint64_t>(size.QuadPart), onBytes) &&
                SetFileTime(created, nullptr, nullptr, &lastWrite);
    // The error is captured before CloseHandle and DeleteAnyFile can overwrite it.
    DWORD error = done ? 0 : GetLastError();
    // A failing close counts only when the copy had succeeded; otherwise the first error is kept.
    if (!CloseHandle(created) && done) {
        done = false;
        error = GetLastError();
    }
    if (done) return true;
    // A target that could not be created returned earlier, so an existing file refused by
    // CREATE_NEW is never deleted here.
    DeleteAnyFile(to);  // nothing half-written stays behind
    SetLastError(error);
    return false;
}

std::vector<FolderEntry> ListFolder(const std::wstring& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW fd;
    // Lists with the pattern folder\*; a folder that is missing or cannot be opened gives an empty
    // list, like an empty folder.
    HANDLE h = FindFirstFileW(ApiPath(WithBackslash(folder) + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = fd.cFileName;
        // Every other name, hidden and system ones included, is kept with the attributes the
        // search reported.
        if (name != L"." && name != L"..") entries.push_back({name, fd.dwFileAttributes});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return entries;
}

void EmptyFolder(const std::wstring& folder, bool recurse) {
    const std::wstring base = WithBackslash(folder);
    // Works on a list taken before any deletion, so removing entries does not disturb the walk.
    for (const FolderEntry& e : ListFolder(base)) {
        const std::wstring path = base + e.name;
        if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteAnyFile(path);
            continue;
        }
        if (!recurse) continue;
        const std::wstring api = ApiPath(path);
        // Cleared so that a read-only subfolder or link can be removed.
        SetFileAttributesW(api.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A junction or link is removed, never followed: what it points to is not ours.
        if (!(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) EmptyFolder(path, true);
        // Fails without notice when something inside remained; the repeated passes of
        // DeleteFolderTree try again.
        RemoveDirectoryW(api.c_str());
    }
}

void DeleteFolderTree(const std::wstring& folder) {
    std::wstring path = folder;
    // Drops one trailing backslash so that the attribute query and the removal name the folder's
    // own entry.
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    const std::wstring api = ApiPath(path);
    // A link in the folder's place goes without being entered.
    const DWORD attributes = GetFileAttributesW(api.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        for (int pass = 0; pass < 3; ++pass) EmptyFolder(folder, true);
    SetFileAttributesW(api.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A reparse point that is no directory cannot be removed by RemoveDirectoryW, so it is deleted
    // as a file.
    if (!RemoveDirectoryW(api.c_str()) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(api.c_str());  // a file link
}

}  // namespace qv::win
