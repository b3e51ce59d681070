// Reading and setting texts of system controls.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace qv::win {

// The window's whole text.
std::string WindowText(HWND w);

// Sets the window's text unless it shows that text already.
void SetTextIfDifferent(HWND w, const std::string& text);

// The text of one item of a list box, or of a combo box's list.
std::string ListItemText(HWND w, int item, bool combo);

// The text of a tree view's node.
std::string TreeText(HWND tree, HTREEITEM node);

}  // namespace qv::win
