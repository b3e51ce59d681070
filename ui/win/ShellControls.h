// The shell browsing controls (TPTShellTree, TPTShellList, TPTShellCombo): the
// shell namespace through IShellFolder, with the system's icons.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace qv::win {

// A tree view of the namespace: the desktop at the top, expanded, its folders
// below; a folder's own folders are read when it is expanded.
void FillShellTree(HWND tree);
// A list view of the desktop's items, folders first as the shell orders them.
void FillShellList(HWND list);
// A drop-down list of the desktop and the computer's drives; the desktop selected.
void FillShellCombo(HWND combo);
// The notifications of a shell tree or list (expanding a folder, freeing an
// item); true when the control was one of them and the notification was handled.
bool ShellTreeNotify(const NMHDR& notification, LRESULT& result);

// Moves a shell tree (the folder's node opened and selected), list (the
// folder's items) or combo (the folder's entry; a folder below a drive comes with
// every folder from the drive down, indented below the drive's entry) to an
// existing folder; false when the path is none.
bool ShowShellTreeFolder(HWND tree, const std::string& folder);
bool ShowShellListFolder(HWND list, const std::string& folder);
bool ShowShellComboFolder(HWND combo, const std::string& folder);
// File-system paths ("" for items outside the file system): of a shell tree's
// node, of a shell list's item and of the folder it shows, of the entry a shell
// combo has selected.
std::string ShellTreePath(HWND tree, HTREEITEM node);
std::string ShellListItemPath(HWND list, int item);
std::string ShellListFolder(HWND list);
std::string ShellComboPath(HWND combo);

}  // namespace qv::win
