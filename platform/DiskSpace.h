// Free space for the component dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace qv::win {

// Bytes free to the caller on the drive (or share) of the folder; -1 when the
// folder is empty, 0 when the system cannot tell.
int64_t FreeSpaceOnDriveOf(const std::string& folder);

}  // namespace qv::win
