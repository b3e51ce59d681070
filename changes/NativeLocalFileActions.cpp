// "Copy/Move Local Files": files of the machine matched by a folder and a mask,
// copied or moved to a destination, each with its "Delete File" undo entry.
#include <windows.h>

#include "Bitness.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "WideFiles.h"

namespace qv {

using namespace native;

namespace {

struct TLocalFile {
    std::string subfolder;  // below the source folder, with a trailing backslash
    std::string name;
    uint64_t size = 0;
};

// The files matching folder + mask, in the subfolders too when asked.
void FindLocalFiles(const std::string& folder, const std::string& mask, bool subfolders,
                    const std::string& subfolder, std::vector<TLocalFile>& found) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(WidePath(folder + subfolder + mask).c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            found.push_back(
                {subfolder, win::Narrow(data.cFileName),
                 (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    if (!subfolders) return;
    h = FindFirstFileW(WidePath(folder + subfolder + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        FindLocalFiles(folder, mask, true, subfolder + win::Narrow(name) + "\\", found);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

std::vector<TLocalFile> LocalFiles(const TCopyMoveLocalFilesRecord& r) {
    std::vector<TLocalFile> found;
    FindLocalFiles(WithBackslash(r.source), r.mask, r.subfolders, "", found);
    return found;
}

bool Wild(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

}  // namespace

uint64_t LocalFilesSize(const TCopyMoveLocalFilesRecord& record) {
    TRedirectionScope redirection;
    uint64_t total = 0;
    for (const TLocalFile& file : LocalFiles(record)) total += file.size;
    return total;
}

bool TNativeExecutor::Perform(const TCopyMoveLocalFilesRecord& r) {
    const std::string source = WithBackslash(r.source), &mask = r.mask;
    const std::string destination = WithBackslash(r.destination), &newName = r.newName;
    const CopyKind kind = r.copy ? CopyKind::LocalCopy : CopyKind::LocalMove;
    const std::string item = source + mask + " -> " + destination;
    // Queued, the files' sizes made the weight, and the copies count their bytes.
    if (!PublishWeight(item)) return false;
    TRedirectionScope redirection;
    const bool renamed = !newName.empty() && !Wild(mask) && !Wild(newName);
    for (const TLocalFile& file : LocalFiles(r)) {
        const std::string target =
            destination + file.subfolder + (renamed ? FileNameOf(newName) : file.name);
        if (CopyOneFile(source + file.subfolder + file.name, target, true, kind) ==
            Outcome::Aborted)
            return false;
    }
    Detail(item);
    return true;
}

}  // namespace qv
