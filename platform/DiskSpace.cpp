#include "DiskSpace.h"

#include <windows.h>

#include "PathText.h"

namespace qv::win {

int64_t FreeSpaceOnDriveOf(const std::string& folder) {
    if (folder.empty()) return -1;
    // The drive root: the folder itself may not exist yet.
    std::string root = ExtractPathPart(folder, 5);
    if (root.empty()) root = folder;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(root.c_str(), &available, nullptr, nullptr)) return 0;
    return static_cast<int64_t>(available.QuadPart);
}

}  // namespace qv::win
