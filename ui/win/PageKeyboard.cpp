/*
 * Gives dialogs that contain tab controls their own Tab order and the Ctrl page-turning keys.
 * DialogTabStops walks child windows in z-order, keeping visible, enabled WS_TABSTOP windows and
 * descending into control parents and tab controls; HandlePageKeys moves the focus along that
 * list. TurnPage sends the parent the TCN_SELCHANGING and TCN_SELCHANGE notifications a click
 * would, so a parent that reacts to TCN_SELCHANGE, for instance with ShowSelectedPage, shows the
 * new page.
 */
#include "PageKeyboard.h"

#include <commctrl.h>

#include <algorithm>

namespace qv::win {

namespace {

bool IsTabControl(HWND w) {
    char name[32] = {};
    GetClassNameA(w, name, sizeof name);
    // Case-insensitive comparison with the system tab control class name.
    return lstrcmpiA(name, WC_TABCONTROLA) == 0;
}

bool Usable(HWND w) {
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

void Collect(HWND parent, std::vector<HWND>& out) {
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // An unusable window is skipped together with everything inside it, so hidden sheets
        // contribute no stops and only the shown page does.
        if (!Usable(w)) continue;
        // The window is listed before its children, so a container precedes the stops it holds.
        if (GetWindowLongA(w, GWL_STYLE) & WS_TABSTOP) out.push_back(w);
        if ((GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) || IsTabControl(w))
            Collect(w, out);
    }
}

// The page control that holds w or is w, inside the dialog; nullptr when none.
HWND PageControlOf(HWND dialog, HWND w) {
    // Walks up the parent chain and stops at the dialog, which is never returned.
    for (; w && w != dialog; w = GetParent(w))
        if (IsTabControl(w)) return w;
    return nullptr;
}

void FocusControl(HWND w, const MSG& msg) {
    // Reaching an edit with Tab selects its text, as the dialog manager does.
    if (SendMessageA(w, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_HASSETSEL)
        SendMessageA(w, EM_SETSEL, 0, -1);
    SetFocus(w);
}

bool TurnPage(HWND tabs, int step) {
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    // With fewer than two pages there is nothing to turn, but the key still counts as handled.
    if (count < 2) return true;
    const int current = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    NMHDR n = {tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGING)};
    HWND parent = GetParent(tabs);
    // A nonzero answer to TCN_SELCHANGING vetoes the change, as it would a click.
    if (SendMessageA(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n))) return true;
    SendMessageA(tabs, TCM_SETCURSEL,
                 static_cast<WPARAM>(((current + step) % count + count) % count), 0);
    n.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageA(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
    return true;
}

}  // namespace

std::vector<HWND> DialogTabStops(HWND dialog) {
    std::vector<HWND> stops;
    Collect(dialog, stops);
    return stops;
}

bool HandlePageKeys(HWND dialog, const MSG& msg) {
    // Only key presses aimed at the dialog or at a window inside it.
    if (msg.message != WM_KEYDOWN || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)))
        return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    HWND focus = GetFocus();
    if (control && (msg.wParam == VK_TAB || msg.wParam == VK_NEXT || msg.wParam == VK_PRIOR)) {
        HWND tabs = PageControlOf(dialog, focus);
        // Ctrl with these keys outside any page control is left to the default handling.
        if (!tabs) return false;
        return TurnPage(tabs, msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && shift) ? -1 : 1);
    }
    if (msg.wParam != VK_TAB || control) return false;
    // Only dialogs with a page control need more than the dialog manager's Tab.
    std::vector<HWND> stops = DialogTabStops(dialog);
    if (std::none_of(stops.begin(), stops.end(), IsTabControl)) return false;
    // A control that wants Tab for itself keeps it.
    if (focus && (SendMessageA(focus, WM_GETDLGCODE, msg.wParam,
                               reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg))) &
                  (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
        return false;
    // The stop that holds the focus (the focus may be in a part of a control).
    int at = -1;
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || IsChild(stops[i], focus)) at = static_cast<int>(i);
    const int n = static_cast<int>(stops.size());
    // Example with 4 stops: focus on stop 0 and Shift+Tab gives ((0 - 1) % 4 + 4) % 4 = 3; with
    // the focus on no stop, Tab goes to the first and Shift+Tab to the last.
    const int next = at < 0 ? (shift ? n - 1 : 0) : ((at + (shift ? -1 : 1)) % n + n) % n;
    FocusControl(stops[static_cast<size_t>(next)], msg);
    return true;
}

void ShowSelectedPage(HWND tabs, const std::vector<HWND>& pages) {
    RECT area;
    GetClientRect(tabs, &area);
    // With FALSE, TCM_ADJUSTRECT turns the control's client rectangle into its display area below
    // the tabs.
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int selected = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    HWND focus = GetFocus();
    for (size_t i = 0; i < pages.size(); ++i) {
        SetWindowPos(pages[i], nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
        const bool shown = static_cast<int>(i) == selected;
        // The focus moves to the tab control before its page is hidden, so it never stays in a
        // hidden window.
        if (!shown && focus && IsChild(pages[i], focus)) SetFocus(tabs);
        ShowWindow(pages[i], shown ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace qv::win
