// The folder and drive controls of a dialog page: the file list, folder list and
// drive list (system list and combo boxes) and the shell tree, list and combo.
// Each shows one folder; the binding moves them to a folder and reads back what
// the user chose.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ControlTable.h"

namespace qv::win {

bool IsFolderControl(forms::ControlKind kind);

// Shows an existing folder (a file list also takes an existing file: its folder,
// with the file selected; a drive list takes any path on an existing drive);
// false, and the control unchanged, for anything else.
bool ShowFolder(HWND w, forms::ControlKind kind, const std::string& path);

// The control's own answer to a command notification (a double click in a folder
// list opens the folder clicked) and the value its change handler then writes:
// the selected file's full path (file list), the folder (folder list, shell
// combo), the drive as "X:\" (drive list). nullopt: no change of the value.
std::optional<std::string> FolderCommand(HWND w, forms::ControlKind kind, int code);

// Enter in a folder list opens the selected folder as a double click does (the
// list notifies its parent of a double click); other keys are the list's.
void OpenFoldersWithEnter(HWND folderList);

}  // namespace qv::win
