/*
 * Saves the current directory when it fits in MAX_PATH, switches to the folder, and restores the
 * saved one on destruction; nothing is restored when saving failed.
 */
#include "CurrentDirectory.h"

#include <windows.h>

namespace qv::win {

TDirectoryChange::TDirectoryChange(const std::wstring& folder) {
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    if (n > 0 && n <= MAX_PATH) saved_.assign(buf, n);
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
}

TDirectoryChange::~TDirectoryChange() {
    if (!saved_.empty()) SetCurrentDirectoryW(saved_.c_str());
}

}  // namespace qv::win
