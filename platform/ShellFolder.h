// The system's special folders and simple file-system facts.
#pragma once

#include <string>

namespace qv::win {

// The shell's special folder (a CSIDL), without a trailing backslash; empty when
// the system does not report it.
std::string ShellFolderPath(int csidl);
bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace qv::win
