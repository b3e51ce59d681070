/*
 * Shows a small language selection window and runs its own message loop until OK, Cancel or close
 * ends it. The window procedure reaches the loop's TFormState through GWLP_USERDATA, set right
 * after creation, so messages sent during CreateWindowExA find no state and go to DefWindowProcA.
 * OK records the combo box selection; Cancel and close leave chosen at -1, which the caller gets
 * as nullopt.
 */
#include "LanguageForm.h"

#include <windows.h>

#include "EngineMessages.h"
#include "WindowsVersion.h"

namespace qv {

namespace {

constexpr int kClientWidth = 241, kClientHeight = 127;
constexpr int kComboId = 100;
const char* const kClass = "TSetLanguage";

struct TFormState {
    HWND combo = nullptr;
    bool done = false;
    int chosen = -1;  // the list entry, or -1 for Cancel
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* state = reinterpret_cast<TFormState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
        // IsDialogMessageA asks the window for its default button; answering IDOK makes Enter act
        // as OK.
        case DM_GETDEFID:
            return MAKELRESULT(IDOK, DC_HASDEFID);
        case WM_COMMAND:
            if (!state) break;
            if (LOWORD(wp) == IDOK) {
                state->chosen = static_cast<int>(SendMessageA(state->combo, CB_GETCURSEL, 0, 0));
                state->done = true;
                return 0;
            }
            if (LOWORD(wp) == IDCANCEL) {
                state->done = true;
                return 0;
            }
            break;
        case WM_CLOSE:
            // Closing from the caption counts as Cancel: chosen stays -1.
            if (state) state->done = true;
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND Child(HWND parent, const char* cls, const std::string& text, DWORD style, int x, int y, int w,
           int h, int id, HFONT font) {
    HWND child = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
    if (child) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return child;
}

}  // namespace

std::optional<std::string> ShowLanguageForm(const std::vector<std::string>& names,
                                            size_t preselected) {
    WNDCLASSA wc = {};
    // The class is registered once per process; later calls find it and reuse it.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kClass, &wc)) {
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
    }
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // dialog border
    RECT r = {0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle so the client area, not the outer window, is 241 by 127; the window is
    // then centred on the primary screen.
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND form = CreateWindowExA(WS_EX_DLGMODALFRAME, kClass,
                                EngineMessage(kMsgSelectLanguageCaption).c_str(), style, x, y, w, h,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Without a window the preselected name is returned as if OK had been pressed; an empty list
    // gives nullopt.
    if (!form) return names.empty() ? std::nullopt : std::optional(names[preselected]);
    TFormState state;
    SetWindowLongPtrA(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    // A negative height asks for an 11-unit character height rather than a cell height.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, "Tahoma");
    // Image1 on Windows XP and later, Image2 (the older look) before.
    HWND image = Child(form, "STATIC", "", SS_ICON, 16, 16, 32, 32, 0, font);
    SendMessageA(image, STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconA(
                     nullptr, WindowsVersionAtLeast(5, 1, true) ? IDI_QUESTION : IDI_APPLICATION)),
                 0);
    Child(form, "STATIC", EngineMessage(kMsgSelectLanguagePrompt), SS_LEFT, 56, 16, 169, 33, 0,
          font);
    state.combo = Child(form, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 56, 56,
                        169, 200, kComboId, font);
    for (const std::string& name : names)
        SendMessageA(state.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageA(state.combo, CB_SETCURSEL, preselected, 0);
    Child(form, "BUTTON", EngineMessage(kMsgOk), BS_DEFPUSHBUTTON | WS_TABSTOP, 72, 88, 75, 25,
          IDOK, font);
    Child(form, "BUTTON", EngineMessage(kMsgCancel), BS_PUSHBUTTON | WS_TABSTOP, 152, 88, 75, 25,
          IDCANCEL, font);

    ShowWindow(form, SW_SHOW);
    SetForegroundWindow(form);
    // Focus starts on the list, so the arrow keys change the language at once.
    SetFocus(state.combo);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on error; either ends the loop with chosen still
    // -1.
    while (!state.done && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Lets Tab move the focus and turns Enter and Escape into IDOK and IDCANCEL commands.
        if (IsDialogMessageA(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(form);
    DeleteObject(font);
    // CB_GETCURSEL yields CB_ERR (-1) when nothing is selected, which also reads as cancel.
    if (state.chosen < 0 || static_cast<size_t>(state.chosen) >= names.size()) return std::nullopt;
    return names[static_cast<size_t>(state.chosen)];
}

}  // namespace qv
