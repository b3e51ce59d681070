// The file queries: "Get Temporary File", "Does File/Folder Exist", "Check Disk
// Space", "Get File Version" and "Check File Version".
#pragma once

#include <string>

#include "FileVersion.h"

namespace qv {

class TDispatchTable;

// The file version of the file's fixed version information; 0.0.0.0 for a file
// without one (or no file).
TFileVersion FileVersionOf(const std::string& path);

void RegisterFileQueryCommands(TDispatchTable& table);

}  // namespace qv
