/*
 * Moves a page's folder and drive controls to a folder and turns their notifications into the
 * value to write. Plain list boxes are filled from directory listings and keep the folder they
 * show as their window text, so a later selection resolves back to a full path. The drive combo is
 * matched through its "[-x-]" entries, and the shell controls go to their own helpers. ShowFolder
 * moves a control, FolderCommand answers a notification, and OpenFoldersWithEnter makes Enter in a
 * folder list act as a double click.
 */
#include "DialogBindingFolders.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "BindingValues.h"
#include "ControlText.h"
#include "PathText.h"
#include "ShellControls.h"
#include "ShellFolder.h"
#include "WideFiles.h"

namespace qv::win {

using forms::ControlKind;

namespace {

// The names in a folder: its folders or its files, sorted.
std::vector<std::string> NamesIn(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found = {};
    // The folder must end with a backslash so that "*" lists its contents; a folder that cannot be
    // listed gives an empty result.
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Entries are kept only when their kind matches the request, and the "." and ".." entries
        // are always dropped.
        if (isFolder == folders && name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // Names are compared without regard to case, so "b.txt" and "B.txt" sort together.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// The list controls keep the folder they show as their window text, which a
// list box does not draw.
void ShowFiles(HWND list, const std::string& folder, const std::string& selected) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& name : NamesIn(folder, false))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // FolderCommand later joins this text with the selected name, so the folder passed in carries
    // its trailing backslash.
    SetWindowTextA(list, folder.c_str());
    // With -1 the whole list is searched, and the first item beginning with the name is selected.
    if (!selected.empty())
        SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(selected.c_str()));
}

// A folder list: the folder's levels from its drive down, indented, the folder
// itself selected, then its own folders one step further in.
void ShowFolders(HWND list, const std::string& folder) {
    const std::vector<std::string> levels = FolderLevels(folder);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < levels.size(); ++i) {
        // Each level after the first extends the one before it. The row shows only the added part,
        // minus its trailing separator: levels "C:\" and "C:\Apps\" give the rows "C:\" and "
        // Apps".
        std::string name = i == 0 ? levels[i] : levels[i].substr(levels[i - 1].size());
        if (i > 0) name.pop_back();
        SendMessageA(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>((std::string(2 * i, ' ') + name).c_str()));
    }
    // Subfolders sit one step below the deepest level, at 2 × levels.size() spaces.
    for (const std::string& name : NamesIn(folder, true))
        SendMessageA(
            list, LB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>((std::string(2 * levels.size(), ' ') + name).c_str()));
    SetWindowTextA(list, folder.c_str());
    // The last level is the folder itself, so it is selected. With no levels, row 0 is selected.
    SendMessageA(list, LB_SETCURSEL, levels.empty() ? 0 : levels.size() - 1, 0);
}

// The folder an item of a folder list stands for.
std::string FolderOfItem(HWND list, int item) {
    // The item is decoded against the folder stored by ShowFolders: rows below the level count are
    // ancestor levels.
    const std::string shown = WindowText(list);
    const std::vector<std::string> levels = FolderLevels(shown);
    // LB_ERR, when nothing is selected, yields an empty path, which callers reject.
    if (item < 0) return std::string();
    if (static_cast<size_t>(item) < levels.size()) return levels[static_cast<size_t>(item)];
    std::string name = ListItemText(list, item, false);
    // The indentation is stripped and the subfolder name is appended to the shown folder.
    name.erase(0, name.find_first_not_of(' '));
    return qv::WithBackslash(shown + name);
}

// The drive list's entries are "[-c-]" as the system's drive listing gives them.
bool ShowDrive(HWND combo, char letter) {
    // The letter is lower-cased to match the entry text exactly: 'C' looks up "[-c-]".
    const std::string entry = std::string("[-") +
                              static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) +
                              "-]";
    const LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(entry.c_str()));
    if (at < 0) return false;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    return true;
}

std::string SelectedDrive(HWND combo) {
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char entry[32] = {};
    // Entries of 31 or more characters are refused, so the text and its terminator fit the buffer.
    if (sel < 0 || SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 31)
        return std::string();
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(entry));
    // The third character is the letter: "[-d-]" becomes "D:\".
    if (entry[0] != '[' || entry[1] != '-' || !entry[2]) return std::string();
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(entry[2])))) +
           ":\\";
}

const char* const kFolderListProc = "QvFolderListProc";

LRESULT CALLBACK FolderListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // This is the procedure OpenFoldersWithEnter saved under the property.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kFolderListProc));
    // The dialog manager would otherwise take Enter for the default button. The list asks to
    // receive that key down.
    if (msg == WM_GETDLGCODE) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        LRESULT code = CallWindowProcA(old, w, msg, wp, lp);
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        // The parent gets the list's own double-click notification, so FolderCommand opens the
        // selected line.
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(w));
        return 0;
    }
    if (msg == WM_CHAR && wp == '\r') return 0;  // no beep for the Enter handled above
    // On the last message the property is dropped and the old procedure is put back before it
    // handles the message.
    if (msg == WM_NCDESTROY) {
        RemovePropA(w, kFolderListProc);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return CallWindowProcA(old, w, msg, wp, lp);
}

}  // namespace

void OpenFoldersWithEnter(HWND folderList) {
    // The current procedure is stored before the swap; FolderListProc reads it back on every
    // message.
    SetPropA(folderList, kFolderListProc,
             reinterpret_cast<HANDLE>(GetWindowLongPtrA(folderList, GWLP_WNDPROC)));
    SetWindowLongPtrA(folderList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FolderListProc));
}

bool IsFolderControl(ControlKind kind) {
    switch (kind) {
        case ControlKind::FileList:
        case ControlKind::FolderList:
        case ControlKind::DriveCombo:
        case ControlKind::ShellTree:
        case ControlKind::ShellList:
        case ControlKind::ShellCombo:
            return true;
        default:
            return false;
    }
}

bool ShowFolder(HWND w, ControlKind kind, const std::string& path) {
    // An empty path never moves a control.
    if (path.empty()) return false;
    const bool folder = FolderExists(path);
    switch (kind) {
        case ControlKind::FileList:
            if (folder) {
                ShowFiles(w, qv::WithBackslash(path), "");
                return true;
            }
            // A path that is not a folder is taken only when it is an existing file with a folder
            // part. The list then shows that folder with the file's name selected.
            if (!FileExists(path) || FolderPart(path).empty()) return false;
            ShowFiles(w, FolderPart(path), path.substr(FolderPart(path).size()));
            return true;
        case ControlKind::FolderList:
            if (folder) ShowFolders(w, qv::WithBackslash(path));
            return folder;
        case ControlKind::DriveCombo:
            // Only the drive root is checked, and the first character is taken as the letter.
            return FolderExists(path.substr(0, 1) + ":\\") && ShowDrive(w, path[0]);
        case ControlKind::ShellTree:
            return ShowShellTreeFolder(w, path);
        case ControlKind::ShellList:
            return ShowShellListFolder(w, path);
        case ControlKind::ShellCombo:
            return ShowShellComboFolder(w, path);
        default:
            return false;
    }
}

std::optional<std::string> FolderCommand(HWND w, ControlKind kind, int code) {
    switch (kind) {
        case ControlKind::FileList: {
            // The value is the shown folder plus the selected name, which is a full file path.
            if (code != LBN_SELCHANGE) return std::nullopt;
            const LRESULT sel = SendMessageA(w, LB_GETCURSEL, 0, 0);
            if (sel < 0) return std::nullopt;
            return WindowText(w) + ListItemText(w, static_cast<int>(sel), false);
        }
        case ControlKind::FolderList: {
            // A double click opens the folder of the line clicked.
            if (code != LBN_DBLCLK) return std::nullopt;
            // A double click leaves the clicked line selected, so the current selection names the
            // folder.
            const std::string folder =
                FolderOfItem(w, static_cast<int>(SendMessageA(w, LB_GETCURSEL, 0, 0)));
            if (folder.empty() || !FolderExists(folder)) return std::nullopt;
            // The list moves into the folder before returning it, so repeated double clicks walk
            // down the tree.
            ShowFolders(w, folder);
            return folder;
        }
        case ControlKind::DriveCombo:
            if (code != CBN_SELCHANGE) return std::nullopt;
            return SelectedDrive(w);
        case ControlKind::ShellCombo: {
            // The path of the chosen entry is shown (from its drive down) once the
            // list has closed; a choice made with the list closed shows it at once.
            const bool dropped = SendMessageA(w, CB_GETDROPPEDSTATE, 0, 0) != 0;
            const std::string path = ShellComboPath(w);
            // While the list is dropped, moving through entries only reports the value; the path
            // is shown on close-up.
            if (code == CBN_CLOSEUP || (code == CBN_SELCHANGE && !dropped))
                ShowShellComboFolder(w, path);
            if (code != CBN_SELCHANGE) return std::nullopt;
            return path;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace qv::win
