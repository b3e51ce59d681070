// The shell browsing controls (TPTShellTree, TPTShellList, TPTShellCombo): the
// shell namespace through IShellFolder, with the system's icons.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace qv::win {

// A tree view of the namespace: the desktop at the top, expanded, its folders
// below; a folder's own folders are read when it is expanded.
void FillShellTree(HWND tree);
// A list view of the desktop's items, folders first as the shell orders them.
void FillShellList(HWND list);
// A drop-down list of the desktop and the computer's drives; the desktop selected.
void FillShellCombo(HWND combo);
// The notifications of a shell tree (expanding a folder, freeing an item);
// true when the tree was a shell tree and the notification was handled.
bool ShellTreeNotify(const NMHDR& notification, LRESULT& result);

}  // namespace qv::win
