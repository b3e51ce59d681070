/*
 * Subclasses a system edit so that typing, deleting, pasting and caret moves go through an
 * EditMask kept in a window property, with the edit's previous window procedure kept in a second
 * property. AttachEditMask parses the mask, reformats the current text, stores both properties and
 * swaps in MaskEditProc. MaskEditProc routes keys to TypeChar, Blank, Paste and MoveCaret; each of
 * these reads the window text, edits it with the mask routines and writes it back only when it
 * changed. WM_NCDESTROY frees the mask and restores the previous procedure, so the mask lives as
 * long as the window.
 */
#include "MaskEditControl.h"

#include <memory>

#include "ControlText.h"
#include "EditMask.h"

namespace qv::win {

namespace {

// Property names for the heap-allocated mask and for the edit's previous window procedure.
const char* const kMaskProp = "QvEditMask";
const char* const kMaskOldProc = "QvEditMaskProc";

// Null for an edit without a mask, or once WM_NCDESTROY has removed it; callers check before use.
const EditMask* MaskOf(HWND w) {
    return static_cast<const EditMask*>(GetPropA(w, kMaskProp));
}

// Only the start is used: under the caret model the selection covers at most the one character at
// the caret.
size_t SelectionStart(HWND w) {
    DWORD start = 0, end = 0;
    SendMessageA(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start;
}

// The caret on an input position with its character selected; past the last, nothing selected.
void PlaceCaret(HWND w, const EditMask& mask, size_t pos) {
    // Example with 5 slots: pos 2 selects [2,3); pos 5 or beyond gives the empty selection [5,5]
    // at the end.
    const size_t end = pos < mask.slots.size() ? pos + 1 : mask.slots.size();
    SendMessageA(w, EM_SETSEL, pos < mask.slots.size() ? pos : end, end);
}

// An unchanged text is not set again, so the selection is not reset and no change notification is
// sent for nothing.
void ShowText(HWND w, const std::string& shown) {
    if (WindowText(w) != shown) SetWindowTextA(w, shown.c_str());
}

void TypeChar(HWND w, const EditMask& mask, char c) {
    std::string shown = WindowText(w);
    // TypeMaskChar edits shown in place and yields the new caret; an empty result means the mask
    // refuses the character, so the text stays as it was and a beep sounds.
    if (auto caret = TypeMaskChar(mask, shown, SelectionStart(w), c)) {
        ShowText(w, shown);
        PlaceCaret(w, mask, *caret);
    } else {
        MessageBeep(MB_OK);
    }
}

// The input position at pos made blank, the caret left on it.
void Blank(HWND w, const EditMask& mask, size_t pos) {
    // Positions past the mask, such as the end caret, have nothing to blank.
    if (pos >= mask.slots.size()) return;
    // The text is rebuilt through MaskedValue and MaskedEditText before position pos is
    // overwritten with the mask's blank character.
    std::string shown = MaskedEditText(mask, MaskedValue(mask, WindowText(w)));
    shown[pos] = mask.blank;
    ShowText(w, shown);
    PlaceCaret(w, mask, pos);
}

void Paste(HWND w, const EditMask& mask) {
    // When the clipboard cannot be opened the paste is dropped without a sound.
    if (!OpenClipboard(w)) return;
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            // The text is copied before unlocking, so the clipboard can be closed at once.
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    std::string shown = WindowText(w);
    size_t caret = SelectionStart(w);
    // Each pasted character follows the rule for a typed one, starting at the caret; a refused
    // character is skipped with the caret unmoved, so the rest still lands.
    for (char c : text)
        if (auto next = TypeMaskChar(mask, shown, caret, c)) caret = *next;
    ShowText(w, shown);
    PlaceCaret(w, mask, caret);
}

// Moves of the caret between input positions, and Delete (in an edit that is not
// read-only); true when the key was one of them.
bool MoveCaret(HWND w, const EditMask& mask, WPARAM key, bool editable) {
    const size_t start = SelectionStart(w);
    const size_t first = NextInputSlot(mask, 0);
    // kNoMaskSlot when the mask has no input slot at all.
    const size_t last = PreviousInputSlot(mask, mask.slots.size());
    switch (key) {
        case VK_HOME:
            PlaceCaret(w, mask, first);
            return true;
        case VK_END:
            PlaceCaret(w, mask, last == kNoMaskSlot ? first : last);
            return true;
        case VK_LEFT: {
            const size_t previous = PreviousInputSlot(mask, start);
            PlaceCaret(w, mask, previous == kNoMaskSlot ? first : previous);
            return true;
        }
        case VK_RIGHT: {
            // At the last input slot no later slot exists, and the fallback NextInputSlot(start)
            // keeps the caret where it is.
            const size_t next = NextInputSlot(mask, start + 1);
            PlaceCaret(w, mask, next < mask.slots.size() ? next : NextInputSlot(mask, start));
            return true;
        }
        case VK_DELETE:
            // In a read-only edit Delete is still consumed, so the system edit cannot delete
            // either.
            if (editable) Blank(w, mask, NextInputSlot(mask, start));
            return true;
        default:
            return false;
    }
}

// Where the caret goes when the edit takes the focus: the first blank position.
size_t FirstBlank(HWND w, const EditMask& mask) {
    const std::string shown = WindowText(w);
    for (size_t i = NextInputSlot(mask, 0); i < mask.slots.size(); i = NextInputSlot(mask, i + 1))
        if (i >= shown.size() || shown[i] == mask.blank) return i;
    return NextInputSlot(mask, 0);
}

LRESULT CALLBACK MaskEditProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kMaskOldProc));
    const EditMask* mask = MaskOf(w);
    // editable is false without a mask, so each use of *mask below is guarded by editable or by
    // mask.
    const bool editable = mask && !(GetWindowLongA(w, GWL_STYLE) & ES_READONLY);
    switch (msg) {
        case WM_CHAR:
            if (!editable) break;
            // Backspace blanks the input slot before the caret and leaves the caret there; at the
            // first slot nothing changes, but the key is still consumed.
            if (wp == VK_BACK) {
                const size_t previous = PreviousInputSlot(*mask, SelectionStart(w));
                if (previous != kNoMaskSlot) Blank(w, *mask, previous);
                return 0;
            }
            if (wp >= 32) {
                TypeChar(w, *mask, static_cast<char>(wp));
                return 0;
            }
            if (wp == 0x16) break;     // Ctrl+V: the edit pastes (below)
            if (wp == 0x18) return 0;  // Ctrl+X: cutting would break the mask
            break;
        case WM_KEYDOWN:
            if (mask && MoveCaret(w, *mask, wp, editable)) return 0;
            break;
        case WM_PASTE:
            if (editable) Paste(w, *mask);
            return 0;
        case WM_CUT:
        case WM_CLEAR:
            return 0;
        case WM_GETDLGCODE:  // reached with Tab, the caret goes where the focus puts it
            // Without DLGC_HASSETSEL the dialog manager does not select the whole text when Tab
            // reaches the edit, which would break the one-character selection.
            if (mask) return CallWindowProcA(old, w, msg, wp, lp) & ~DLGC_HASSETSEL;
            break;
        case WM_SETFOCUS:
        case WM_LBUTTONUP: {
            // The system edit handles the focus or click first and places its own caret; the caret
            // is then moved to the first blank, or to the input slot at or after the click.
            const LRESULT r = CallWindowProcA(old, w, msg, wp, lp);
            if (mask)
                PlaceCaret(w, *mask,
                           msg == WM_SETFOCUS ? FirstBlank(w, *mask)
                                              : NextInputSlot(*mask, SelectionStart(w)));
            return r;
        }
        case WM_KEYUP: {
            const LRESULT r = CallWindowProcA(old, w, msg, wp, lp);
            // Sent after the edit has handled the key, with the control id in the low word and the
            // edit as lParam.
            SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), kMaskEditKeyUp),
                         reinterpret_cast<LPARAM>(w));
            return r;
        }
        case WM_NCDESTROY:
            // The mask was released into the property by AttachEditMask; this delete is its only
            // release.
            delete mask;
            RemovePropA(w, kMaskProp);
            RemovePropA(w, kMaskOldProc);
            // The previous procedure is back in place before it receives WM_NCDESTROY below.
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            break;
        default:
            break;
    }
    return CallWindowProcA(old, w, msg, wp, lp);
}

}  // namespace

void AttachEditMask(HWND edit, std::string_view text) {
    auto mask = std::make_unique<EditMask>(ParseEditMask(text));
    // An empty mask leaves a plain, unsubclassed edit.
    if (mask->Empty()) return;
    // The limit is the slot count, so the system edit never holds more characters than the mask
    // has slots.
    SendMessageA(edit, EM_LIMITTEXT, mask->slots.size(), 0);
    SetWindowTextA(edit, MaskedEditText(*mask, WindowText(edit)).c_str());
    SetPropA(edit, kMaskProp, mask.release());
    // Saved before the swap so MaskEditProc can forward every message to it.
    SetPropA(edit, kMaskOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MaskEditProc));
}

std::string MaskEditShownText(HWND edit, std::string_view value) {
    const EditMask* mask = MaskOf(edit);
    return mask ? MaskedEditText(*mask, value) : std::string(value);
}

std::string MaskEditText(HWND edit) {
    const EditMask* mask = MaskOf(edit);
    return mask ? MaskedValue(*mask, WindowText(edit)) : WindowText(edit);
}

int SelectionLength(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Zero for a bare caret.
    return static_cast<int>(end - start);
}

}  // namespace qv::win
