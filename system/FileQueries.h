// The file queries: "Get Temporary File", "Does File/Folder Exist", "Check Disk
// Space", "Get File Version" and "Check File Version".
#pragma once

#include <string>
#include <vector>

#include "FileVersion.h"

namespace qv {

class TDispatchTable;

// The version resource of a file; empty when it has none (or there is no file).
std::vector<char> VersionResource(const std::string& path);

// The file version of the file's fixed version information; 0.0.0.0 for a file
// without one (or no file).
TFileVersion FileVersionOf(const std::string& path);

void RegisterFileQueryCommands(TDispatchTable& table);

}  // namespace qv
