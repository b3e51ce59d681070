/*
 * Thin wrappers that read or set the ANSI text of windows, list and combo items and tree nodes as
 * std::string, sizing buffers from the control's length queries.
 */
#include "ControlText.h"

namespace qv::win {

std::string WindowText(HWND w) {
    const int n = GetWindowTextLengthA(w);
    if (n <= 0) return std::string();
    // One extra character for the terminating null the call writes; it is trimmed off afterwards.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(w, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

void SetTextIfDifferent(HWND w, const std::string& text) {
    // An identical text is not written again, which spares a change notification and a repaint.
    if (WindowText(w) != text) SetWindowTextA(w, text.c_str());
}

std::string ListItemText(HWND w, int item, bool combo) {
    const LRESULT n =
        SendMessageA(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(item), 0);
    // A failed length query (negative, e.g. for an index out of range) gives an empty string.
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(w, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string TreeText(HWND tree, HTREEITEM node) {
    // A node text longer than the buffer comes back cut to 1023 characters.
    char buf[1024] = {};
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return buf;
}

}  // namespace qv::win
