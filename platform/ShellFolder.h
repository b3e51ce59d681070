// The system's special folders.
#pragma once

#include <string>

namespace qv::win {

// The shell's special folder (a CSIDL), without a trailing backslash; empty when
// the system does not report it.
std::string ShellFolderPath(int csidl);

}  // namespace qv::win
