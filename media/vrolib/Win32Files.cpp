/*
 * Gives the archive reader Windows file access. Win32InFile reads an archive by offset.
 * Win32Target turns checked path parts into full paths below a root, creates folders, and opens
 * output files that Win32OutFile writes and then closes. Paths go through FullPath and
 * LongPathForm so that long ones reach the wide API with the "\\?\" prefix. Each output file is
 * first tried with a create that fails on an existing file; only then is the overwrite callback
 * asked and the file truncated. Folders already made or found are kept in a mutex-guarded set, so
 * later files in them skip the folder calls.
 */
#include "Win32Files.h"

#include "ArchiveError.h"

namespace vro {
namespace {

using qv::sevenzip::ErrorKind;
using qv::sevenzip::Fail;

// MAX_PATH is 260, so paths of 248 characters or more get the long-path prefix, and those of 247
// stay as they are.
constexpr size_t kShortPathLimit = MAX_PATH - 12;  // folders must leave room for 8.3 names

// Copies each UTF-16 unit into a wchar_t, which is 16 bits on Windows, so the text passes through
// unchanged.
std::wstring ToWide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

// An open output file. Commit closes it and keeps it; destroying it without Commit closes and
// deletes it, whether it was new or replaced.
class Win32OutFile : public qv::sevenzip::OutFile {
  public:
    Win32OutFile(std::wstring path, HANDLE handle, bool created)
        : path_(std::move(path)), handle_(handle), created_(created) {}
    ~Win32OutFile() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(handle_);
        DeleteFileW(path_.c_str());
    }
    void Write(const uint8_t* data, size_t size) override {
        while (size) {
            // WriteFile takes a 32-bit count, so writes go in pieces of at most 1 GiB, and 3 GiB
            // takes three calls. A short write fails like an error.
            DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30)), written = 0;
            if (!WriteFile(handle_, data, chunk, &written, nullptr) || written != chunk)
                Fail(ErrorKind::WriteError, "cannot write file");
            data += chunk;
            size -= chunk;
        }
    }
    void Commit(const qv::sevenzip::Entry& entry) override {
        if (entry.modified) {
            // The 64-bit modification time splits into the low and high halves of FILETIME.
            FILETIME ft{DWORD(*entry.modified), DWORD(*entry.modified >> 32)};
            SetFileTime(handle_, nullptr, nullptr, &ft);
        }
        HANDLE h = handle_;
        // The handle is marked closed before CloseHandle, so the destructor neither closes it
        // again nor deletes the finished file, even when the close fails.
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(h)) Fail(ErrorKind::WriteError, "cannot write file");
    }
    void Withdraw() override {
        // Only a file this object created is removed; a file it replaced stays.
        if (created_) DeleteFileW(path_.c_str());
    }

  private:
    std::wstring path_;
    HANDLE handle_;
    bool created_;  // made new, not replacing a file
};

bool IsFolder(const std::wstring& api) {
    DWORD attr = GetFileAttributesW(api.c_str());
    // False both for a missing path and for a file.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder (a full path) and its missing parents; true when it is a folder
// afterwards. Another thread or program may create the same folders meanwhile.
bool CreateFolderTree(const std::wstring& full, unsigned depth) {
    const std::wstring api = LongPathForm(full);
    if (IsFolder(api) || CreateDirectoryW(api.c_str(), nullptr)) return true;
    // Something with the name exists, so this succeeds only if it is a folder, not a file.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return IsFolder(api);
    // Only a missing parent is worth a retry; depth bounds the recursion.
    if (GetLastError() != ERROR_PATH_NOT_FOUND || depth > 4096) return false;
    // For "C:\a\b" with "C:\a" missing, creating b fails with ERROR_PATH_NOT_FOUND. The call then
    // recurses on "C:\a", creates it, and creates b again.
    size_t cut = full.find_last_of(L'\\');
    // No separator, or one only at the start, leaves no parent to create.
    if (cut == std::wstring::npos || cut == 0) return false;
    // The last create may lose a race to another creator, so an existing folder also counts as
    // success.
    return CreateFolderTree(full.substr(0, cut), depth + 1) &&
           (CreateDirectoryW(api.c_str(), nullptr) || IsFolder(api));
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) {
    // The conversion call does not accept a length of zero, so empty text returns at once.
    if (text.empty()) return {};
    // The first call only measures; the second converts into a buffer of that size.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FullPath(const std::wstring& path) {
    // A path with the "\\?\" prefix is already full and is not resolved again.
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // When the system cannot resolve the path, it is used as given.
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    // The measuring call counts the terminating null; this call returns the length without it,
    // which the resize keeps.
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

std::wstring LongPathForm(const std::wstring& full) {
    if (full.size() < kShortPathLimit || full.rfind(L"\\\\?\\", 0) == 0) return full;
    // A share path such as "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring ApiPath(const std::wstring& path) {
    return LongPathForm(FullPath(path));
}

Win32InFile::Win32InFile(const std::wstring& path)
    : handle_(CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE) Fail(ErrorKind::NotFound, "archive not found");
    // A constructor that throws runs no destructor, so the handle is closed here before failing.
    if (!GetFileSizeEx(handle_, &size)) {
        CloseHandle(handle_);
        Fail(ErrorKind::NotFound, "archive not readable");
    }
    size_ = uint64_t(size.QuadPart);
}

Win32InFile::~Win32InFile() {
    CloseHandle(handle_);
}

void Win32InFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Comparing offset first keeps size_ - offset from wrapping. With size_ 100 and offset 90, a
    // read of 20 fails because 20 > 10.
    if (offset > size_ || size > size_ - offset)
        Fail(ErrorKind::Corrupt, "read past the archive end");
    LARGE_INTEGER pos;
    pos.QuadPart = LONGLONG(offset);
    // Each read first seeks the file's one position, then reads from there.
    if (!SetFilePointerEx(handle_, pos, nullptr, FILE_BEGIN))
        Fail(ErrorKind::Corrupt, "cannot read the archive");
    auto* p = static_cast<uint8_t*>(buffer);
    while (size) {
        DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30)), got = 0;
        // Reads go in pieces of at most 1 GiB. Zero bytes read before the count is met means the
        // file ended early.
        if (!ReadFile(handle_, p, chunk, &got, nullptr) || got == 0)
            Fail(ErrorKind::Corrupt, "cannot read the archive");
        p += got;
        size -= got;
    }
}

// Trailing separators are dropped, so "C:\out\" becomes "C:\out" and a drive root "C:\" becomes
// "C:". Join then adds one backslash before each part.
Win32Target::Win32Target(std::wstring root, bool askOverwrite, TOverwriteCallback overwrite)
    : root_(FullPath(root)), askOverwrite_(askOverwrite), overwrite_(overwrite) {
    while (!root_.empty() && (root_.back() == L'\\' || root_.back() == L'/')) root_.pop_back();
}

// parts counts how many leading parts to join, so one path gives either the folder of a file (size
// - 1) or the file itself.
std::wstring Win32Target::Join(const qv::sevenzip::PathParts& path, size_t parts) const {
    // The parts are checked names (no "..", ".", ':' or separators): joining them to the
    // full target path gives a full path below it without asking the system.
    std::wstring p = root_;
    for (size_t i = 0; i < parts; ++i) {
        p += L'\\';
        p += ToWide(path[i]);
    }
    return p;
}

void Win32Target::EnsureFolder(const qv::sevenzip::PathParts& path, size_t parts) {
    std::wstring folder = Join(path, parts);
    {
        std::lock_guard<std::mutex> lock(knownMutex_);
        // A folder in the set was made or found before and needs no system call.
        if (knownFolders_.count(folder)) return;
    }
    if (parts == 0) {
        // The target itself (a drive root has no name of its own to create).
        DWORD attr = GetFileAttributesW(LongPathForm(folder + L'\\').c_str());
        // A missing target is made together with all its parents; an existing one must be a
        // folder.
        if (attr == INVALID_FILE_ATTRIBUTES ? !CreateFolderTree(folder, 0)
                                            : !(attr & FILE_ATTRIBUTE_DIRECTORY))
            Fail(ErrorKind::WriteError, "cannot create folder");
    } else {
        // Parents come first, so one CreateDirectoryW per level is enough below the target.
        EnsureFolder(path, parts - 1);
        const std::wstring api = LongPathForm(folder);
        // Made earlier (or by another name case): it must be a folder, not a file.
        if (!CreateDirectoryW(api.c_str(), nullptr) &&
            !(GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(api)))
            Fail(ErrorKind::WriteError, "cannot create folder");
    }
    // Creating happens outside the lock, so two threads may both get here for one folder; the set
    // keeps a single copy.
    std::lock_guard<std::mutex> lock(knownMutex_);
    knownFolders_.insert(std::move(folder));
}

void Win32Target::MakeFolder(const qv::sevenzip::PathParts& path) {
    EnsureFolder(path, path.size());
}

bool Win32Target::MayReplace(const std::wstring& file, const qv::sevenzip::Entry& entry) {
    WIN32_FILE_ATTRIBUTE_DATA old;
    // When the file cannot be looked up, it is treated as absent and may be written.
    if (!GetFileAttributesExW(LongPathForm(file).c_str(), GetFileExInfoStandard, &old)) return true;
    if (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        Fail(ErrorKind::WriteError, "a folder has the file's name");
    // After "keep all", no more questions are asked.
    if (decidedAll_ == 3) return false;
    std::string oldName = WideToAnsi(file);
    std::string newName = WideToAnsi(ToWide(entry.name));
    const uint64_t time = entry.modified.value_or(0);
    // Names reach the callback in the ANSI code page; sizes and times are split into low and high
    // 32-bit halves.
    int32_t answer = overwrite_(
        oldName.c_str(), old.nFileSizeLow, old.nFileSizeHigh, old.ftLastWriteTime.dwLowDateTime,
        old.ftLastWriteTime.dwHighDateTime, newName.c_str(), uint32_t(entry.size),
        uint32_t(entry.size >> 32), uint32_t(time), uint32_t(time >> 32));
    // 1 replaces this file and 2 keeps it. 3 and 4 keep or replace all files that follow, and 4
    // also replaces this one. Any other answer cancels.
    switch (answer) {
        case 1:
            return true;
        case 2:
            return false;
        case 3:
        case 4:
            decidedAll_ = answer;
            return answer == 4;
        default:
            Fail(ErrorKind::Cancelled, "extraction cancelled");
    }
}

// Creates or truncates the file; a read-only, hidden or system file is replaced like any other.
HANDLE Win32Target::Replace(const std::wstring& api) {
    HANDLE h = CreateFileW(api.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Access denied may come from a read-only, hidden or system attribute, so the attributes are
    // reset to normal and the create is tried once more.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        DWORD attr = GetFileAttributesW(api.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
            Fail(ErrorKind::WriteError, "a folder has the file's name");
        if (attr != INVALID_FILE_ATTRIBUTES &&
            SetFileAttributesW(api.c_str(), FILE_ATTRIBUTE_NORMAL))
            h = CreateFileW(api.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return h;
}

std::unique_ptr<qv::sevenzip::OutFile> Win32Target::CreateFile(const qv::sevenzip::PathParts& path,
                                                               const qv::sevenzip::Entry& entry) {
    // path must have at least one part: the last part is the file name and the others are its
    // folders.
    EnsureFolder(path, path.size() - 1);
    const std::wstring file = Join(path, path.size());
    const std::wstring api = LongPathForm(file);
    // A new file is made by one create that replaces nothing: replacing truncates,
    // and on Linux file systems (ext4 under Wine) a truncated file starts its disk
    // writes when it is closed, which costs more per small file than the data itself.
    HANDLE h = CreateFileW(api.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // created tells the output file whether a later Withdraw may delete it.
    const bool created = h != INVALID_HANDLE_VALUE;
    if (!created) {
        // Only an existing file needs a question.
        const bool asking = askOverwrite_ && overwrite_ && decidedAll_ != 4;
        // A null result tells the caller to skip this entry and keep the existing file.
        if (asking && !MayReplace(file, entry)) return nullptr;
        h = Replace(api);
    }
    if (h == INVALID_HANDLE_VALUE) Fail(ErrorKind::WriteError, "cannot create file");
    return std::make_unique<Win32OutFile>(api, h, created);
}

}  // namespace vro
