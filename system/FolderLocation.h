// "Get Folder Location": a system folder by its number.
#pragma once

#include <string>

namespace qv {

class TDispatchTable;

// The folder of a number from 0 to 29 with the flag (common or per-user), with a
// trailing backslash; empty when the system does not report it or the number is
// not defined. x64: the engine works in a 64-bit mode.
std::string FolderLocation(int number, bool flag, bool x64);

void RegisterFolderLocationCommand(TDispatchTable& table);

}  // namespace qv
