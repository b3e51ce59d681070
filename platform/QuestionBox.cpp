/*
 * Shows a modal question box built at run time. QuestionBox starts an empty dialog template, and
 * BoxProc lays out an icon, the text and one push button per entry when the dialog initializes.
 * The dialog ends with the id of the button pressed, or IDCANCEL. The thread's other visible,
 * enabled windows are disabled while the box is up and enabled again before it closes, so
 * activation returns to them.
 */
#include "QuestionBox.h"

#include <algorithm>

namespace qv::win {

namespace {

constexpr int kMargin = 11, kGap = 7, kIconSize = 32;
constexpr int kButtonHeight = 23, kMinButtonWidth = 75, kButtonPadding = 16;
constexpr int kMaxTextWidth = 440;
constexpr DWORD kBoxStyle = DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU;

struct TBox {
    // References to the caller's arguments; they stay valid because the box lives only inside the
    // modal call of QuestionBox.
    const std::string& text;
    const std::string& caption;
    LPCSTR icon;
    const std::vector<TQuestionButton>& buttons;
    std::vector<HWND> disabled;  // the thread's windows held off while the box is up
};

// Called for each top-level window of the thread. Only windows that were visible and enabled are
// recorded, so only those are enabled again later.
BOOL CALLBACK HoldOff(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        EnableWindow(window, FALSE);
    }
    return TRUE;
}

HWND Child(HWND box, const char* cls, const std::string& text, DWORD style, int x, int y, int w,
           int h, int id) {
    HWND child = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return child;
}

SIZE Extent(HDC dc, const std::string& text, UINT format, int width) {
    RECT r = {0, 0, width, 0};
    // DT_CALCRECT measures without drawing. A width of 0 measures single-line button captions, and
    // 440 wraps the question text.
    DrawTextA(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
    return {r.right, r.bottom};
}

// Lays the box out for its text and buttons, centred over its owner.
void Layout(HWND box, TBox& b) {
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const SIZE text = Extent(
        dc, b.text, DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX, kMaxTextWidth);
    std::vector<int> widths;
    // Starting at -kGap counts gaps only between buttons: widths 75 and 90 give -7 + 82 + 97 =
    // 172, which is 75 + 7 + 90.
    int row = -kGap;
    for (const TQuestionButton& button : b.buttons) {
        const int w = Extent(dc, button.caption, DT_SINGLELINE, 0).cx + kButtonPadding;
        widths.push_back(std::max(kMinButtonWidth, w));
        row += widths.back() + kGap;
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);

    // The text starts right of the icon, at 11 + 32 + 11 = 54.
    const int textX = kMargin * 2 + kIconSize;
    const int bodyHeight = std::max<int>(kIconSize, text.cy);
    // The box is as wide as the text area or the button row with its margins, whichever is larger.
    const int width = std::max<int>(textX + text.cx + kMargin, row + 2 * kMargin);
    const int buttonsY = kMargin * 2 + bodyHeight;
    const int height = buttonsY + kButtonHeight + kMargin;

    HWND image = Child(box, "STATIC", "", SS_ICON, kMargin, kMargin, kIconSize, kIconSize, -1);
    SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, b.icon)), 0);
    // Text shorter than the icon is centred on it vertically.
    const int textY = kMargin + (text.cy < kIconSize ? (kIconSize - text.cy) / 2 : 0);
    Child(box, "STATIC", b.text, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, textX, textY, text.cx,
          text.cy, -1);
    // The button row is centred in the box.
    int x = (width - row) / 2;
    HWND first = nullptr;
    for (size_t k = 0; k < b.buttons.size(); ++k) {
        // Only the first button is the default and starts the tab group.
        const DWORD style = WS_TABSTOP | (k == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON);
        HWND button = Child(box, "BUTTON", b.buttons[k].caption, style, x, buttonsY, widths[k],
                            kButtonHeight, b.buttons[k].id);
        if (!first) first = button;
        x += widths[k] + kGap;
    }
    if (first) SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(b.buttons[0].id), 0);

    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, kBoxStyle, FALSE, WS_EX_DLGMODALFRAME);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT over;
    HWND owner = GetWindow(box, GW_OWNER);
    // Without a visible owner, the box is centred on the work area; its position is clamped to be
    // no less than 0 on either axis.
    if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &over))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    SetWindowPos(box, nullptr, std::max<int>(0, (over.left + over.right - w) / 2),
                 std::max<int>(0, (over.top + over.bottom - h) / 2), w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(box, b.caption.c_str());
    if (first) SetFocus(first);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG stores the pointer; messages that arrive before that fall through.
    auto* b = reinterpret_cast<TBox*>(GetWindowLongPtrA(box, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(box, DWLP_USER, lp);
        Layout(box, *reinterpret_cast<TBox*>(lp));
        return FALSE;  // the focus is on the default button
    }
    if (msg != WM_COMMAND || !b) return FALSE;
    const int id = LOWORD(wp);
    // IDCANCEL comes from Esc or the close box; any other id must be one of the buttons.
    const bool known = id == IDCANCEL || std::any_of(b->buttons.begin(), b->buttons.end(),
                                                     [&](const auto& x) { return x.id == id; });
    if (!known) return FALSE;
    // The held-off windows come back first, so that the activation returns to them.
    for (HWND window : b->disabled) EnableWindow(window, TRUE);
    b->disabled.clear();
    EndDialog(box, id);
    return TRUE;
}

}  // namespace

int QuestionBox(HWND owner, const std::string& text, const std::string& caption, LPCSTR icon,
                const std::vector<TQuestionButton>& buttons) {
    // An empty dialog: the controls are made for the text once the box exists.
    struct alignas(4) TTemplate {
        DLGTEMPLATE head;
        WORD menu, windowClass, title;
    } form = {{kBoxStyle, WS_EX_DLGMODALFRAME, 0, 0, 0, 0, 0}, 0, 0, 0};
    TBox box{text, caption, icon, buttons, {}};
    EnumThreadWindows(GetCurrentThreadId(), HoldOff, reinterpret_cast<LPARAM>(&box.disabled));
    const INT_PTR answer = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &form.head, owner,
                                                   BoxProc, reinterpret_cast<LPARAM>(&box));
    // The list is empty when BoxProc ended the box; otherwise the windows are enabled here.
    for (HWND window : box.disabled) EnableWindow(window, TRUE);
    // A failed dialog returns 0 or -1, and both become IDCANCEL.
    return answer > 0 ? static_cast<int>(answer) : IDCANCEL;
}

}  // namespace qv::win
