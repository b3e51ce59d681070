#include "DiskSpace.h"

#include <windows.h>

#include "PathText.h"

namespace qv::win {

namespace {

std::optional<TVolumeSpace> AskVolume(const std::string& path) {
    ULARGE_INTEGER available, total;
    if (!GetDiskFreeSpaceExA(path.c_str(), &available, &total, nullptr)) return std::nullopt;
    return TVolumeSpace{available.QuadPart, total.QuadPart};
}

// The drive root: the folder itself may not exist yet.
std::string DriveRoot(const std::string& path) {
    std::string root = ExtractPathPart(path, 5);
    return root.empty() ? path : root;
}

}  // namespace

int64_t FreeSpaceOnDriveOf(const std::string& folder) {
    if (folder.empty()) return -1;
    const std::optional<TVolumeSpace> space = AskVolume(DriveRoot(folder));
    return space ? static_cast<int64_t>(space->freeToCaller) : 0;
}

std::optional<TVolumeSpace> VolumeSpaceOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // A folder on a volume mounted below the drive answers for its own volume.
    if (std::optional<TVolumeSpace> space = AskVolume(WithBackslash(path))) return space;
    return AskVolume(DriveRoot(path));
}

}  // namespace qv::win
