/*
 * Shows the shell's folder picker, limited to file-system folders, and turns the chosen item list
 * into a path; the list is then freed with CoTaskMemFree.
 */
#include "FolderBrowser.h"

#include <shlobj.h>

namespace qv::win {

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& prompt) {
    OleInitialize(nullptr);  // the new dialog style's edit box
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.lpszTitle = prompt.empty() ? nullptr : prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (!list) return std::nullopt;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    // A chosen item without a file-system path gives empty text.
    return ok ? std::string(path) : std::string();
}

}  // namespace qv::win
