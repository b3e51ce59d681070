// Free space for the component dialogs and the disk space query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::win {

// Bytes free to the caller on the drive (or share) of the folder; -1 when the
// folder is empty, 0 when the system cannot tell.
int64_t FreeSpaceOnDriveOf(const std::string& folder);

struct TVolumeSpace {
    uint64_t freeToCaller = 0, total = 0;
};
// The volume that holds the path (the path itself when the system can ask it,
// else its drive or share root); nullopt when the system cannot tell.
std::optional<TVolumeSpace> VolumeSpaceOf(const std::string& path);

}  // namespace qv::win
