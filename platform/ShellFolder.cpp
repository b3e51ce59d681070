/*
 * Asks the shell for a CSIDL folder's path in a MAX_PATH buffer; any result other than S_OK gives
 * an empty string.
 */
#include "ShellFolder.h"

#include <windows.h>

#include <shlobj.h>

namespace qv::win {

std::string ShellFolderPath(int csidl) {
    char buf[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, csidl, nullptr, 0, buf) != S_OK) return std::string();
    return buf;
}

}  // namespace qv::win
