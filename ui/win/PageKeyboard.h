// The keyboard in dialogs whose page controls hold controls of their own: Tab
// visits the page control and then the controls of its shown page, and the page
// keys turn its pages, as in the system's property sheets.
#pragma once

#include <windows.h>

#include <vector>

namespace qv::win {

// The windows that Tab visits in a dialog, in order: visible, enabled windows
// with WS_TABSTOP, descending into control parents and into the shown page of
// each page control (which is itself a stop).
std::vector<HWND> DialogTabStops(HWND dialog);

// Tab and Shift+Tab over DialogTabStops; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down
// and Ctrl+Page Up turn the pages of the page control that holds the focus (or
// holds the focused control). True when the message was handled.
bool HandlePageKeys(HWND dialog, const MSG& msg);

// Shows the page of the selected tab and hides the others (pages: the page
// control's sheets in tab order), filling the display area; the focus leaves a
// page that is hidden for the page control.
void ShowSelectedPage(HWND tabs, const std::vector<HWND>& pages);

}  // namespace qv::win
