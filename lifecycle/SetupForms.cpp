/*
 * Shows the two start-up windows. TSetupSplash loads a bitmap from a file, centres a borderless
 * topmost popup of the bitmap's size and blits the bitmap on WM_PAINT. TSetupInit creates a
 * hidden, fixed-size captioned popup with a progress bar, a font and a picture written from an
 * embedded resource; ShowBeside then places it below and to the right of the splash. Both window
 * procedures find their object through GWLP_USERDATA, which is set right after creation, so
 * earlier messages go to DefWindowProcA. Hide releases the window, the GDI objects and the
 * picture, and both destructors call it.
 */
#include "SetupForms.h"

#include <commctrl.h>

#include "EngineMessages.h"
#include "GdiPlus.h"
#include "SupportFolder.h"
#include "SystemLibrary.h"
#include "WideFiles.h"

namespace qv {

namespace {

// GetClassInfoA makes repeated Show and Create calls register each class only once per module.
void RegisterClassOnce(const char* name, WNDPROC proc) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &wc)) return;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

void InitProgressBarClass() {
    // The static initializer runs on the first call only. A failed initialization is not tried
    // again.
    static const bool done = InitCommonControlsFromSystem(ICC_PROGRESS_CLASS);
    (void)done;
}

}  // namespace

bool TSetupSplash::Show(const std::wstring& bitmapPath) {
    // Width and height 0 with LR_LOADFROMFILE load the bitmap at its own size.
    bitmap_ = static_cast<HBITMAP>(
        LoadImageW(nullptr, win::ApiPath(bitmapPath).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap_) return false;
    BITMAP bm = {};
    GetObject(bitmap_, sizeof bm, &bm);
    RegisterClassOnce("TSetupSplash", WindowProc);
    // The splash is centred on the screen: a 1920-pixel screen and a 400-pixel bitmap give x =
    // 760.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - bm.bmWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - bm.bmHeight) / 2;
    window_ =
        CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "TSetupSplash", "", WS_POPUP, x, y,
                        bm.bmWidth, bm.bmHeight, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (!window_) return false;
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // SW_SHOWNOACTIVATE shows the splash without taking the focus.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    // UpdateWindow sends WM_PAINT at once, so the bitmap appears without waiting for the message
    // loop.
    Repaint();
    return true;
}

void TSetupSplash::Hide() {
    // The window goes before the bitmap, so no later paint can use a deleted bitmap.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

RECT TSetupSplash::Bounds() const {
    RECT r = {};
    if (window_) GetWindowRect(window_, &r);
    return r;
}

void TSetupSplash::Repaint() {
    if (window_) UpdateWindow(window_);
}

LRESULT CALLBACK TSetupSplash::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TSetupSplash*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // self is null for any message that arrives before GWLP_USERDATA is set.
    if (msg == WM_PAINT && self && self->bitmap_) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, self->bitmap_);
        BITMAP bm = {};
        GetObject(self->bitmap_, sizeof bm, &bm);
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The old object is selected back before DeleteDC, so the bitmap is not left selected into
        // a device context.
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void TSetupInit::Create(const std::wstring& supportFolder) {
    InitProgressBarClass();
    RegisterClassOnce("TSetupInit", WindowProc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;  // fixed single border, no border icons
    // AdjustWindowRect enlarges the rectangle so that the client area, not the outer window, is
    // exactly kClientWidth by kClientHeight.
    RECT r = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&r, style, FALSE);
    // Without WS_VISIBLE the form stays hidden until ShowBeside, and its position at 0,0 is
    // replaced there.
    window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, "TSetupInit", EngineMessage(kMsgWizard).c_str(),
                              style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!window_) return;
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A negative height asks for a character height of 11 logical units rather than a cell height.
    font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                        "Tahoma");
    // The bar runs from x 16 to 16 + 337 = 353, which leaves the same 16-pixel margin on both
    // sides of the 369-wide client area.
    progress_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 16, 56, 337, 17,
                                window_, nullptr, GetModuleHandleA(nullptr), nullptr);
    // supportFolder must end with a backslash, because the file name is appended directly.
    picturePath_ = supportFolder + L"quorvane.png";
    try {
        DropEmbeddedFile("ANTIVB", picturePath_);
    } catch (const std::exception&) {
        // Without its picture the form still shows its message.
    }
    // ReloadPicture runs even when writing the picture failed, and it loads whatever file is at
    // the path.
    ReloadPicture();
}

void TSetupInit::ShowBeside(const TSetupSplash* splash) {
    if (!window_) return;
    RECT own = {};
    GetWindowRect(window_, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int x = (sw - w) / 2, y = (sh - h) / 2;
    if (splash && splash->Visible()) {
        const RECT s = splash->Bounds();
        // The form's left edge goes 50 pixels right of the splash's centre and its top 25 pixels
        // below the splash. A splash at 760,340 of size 400x400 gives x = 1010, y = 765.
        x = s.left + (s.right - s.left) / 2 + 50;
        y = s.top + (s.bottom - s.top) + 25;
        // The form is held at least 45 pixels above the screen's bottom edge and 25 pixels left of
        // its right edge. Only these upper limits are applied.
        if (y > sh - h - 45) y = sh - h - 45;
        if (x > sw - w - 25) x = sw - w - 25;
    }
    // SWP_NOSIZE keeps the size set in Create, and SWP_NOACTIVATE leaves the focus where it is.
    SetWindowPos(window_, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Repaint();
}

void TSetupInit::ReloadPicture() {
    // A file that nothing replaced since it was read is not decoded again.
    WIN32_FILE_ATTRIBUTE_DATA now = {};
    // When the attributes cannot be read, known is false and the picture is always reloaded.
    const bool known = GetFileAttributesExW(win::ApiPath(picturePath_).c_str(),
                                            GetFileExInfoStandard, &now) != FALSE;
    if (known && picture_ && CompareFileTime(&now.ftLastWriteTime, &pictureTime_) == 0 &&
        now.nFileSizeLow == pictureSize_)
        return;
    pictureTime_ = now.ftLastWriteTime;
    pictureSize_ = now.nFileSizeLow;
    // The new image replaces the old one even when loading fails, which leaves picture_ empty.
    picture_ = win::GdiPlusImage::FromFile(picturePath_);
    // Invalidating the form makes the next Repaint or message loop draw the new picture.
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void TSetupInit::SetProgressRange(int minimum, int maximum, int position) {
    if (!progress_) return;
    // PBM_SETRANGE32 takes the full int limits. The position is set after the range is set.
    SendMessageA(progress_, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
                 static_cast<LPARAM>(maximum));
    SendMessageA(progress_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSetupInit::StepProgress() {
    if (progress_) SendMessageA(progress_, PBM_DELTAPOS, 1, 0);
}

void TSetupInit::Repaint() {
    if (!window_) return;
    // What changed has invalidated itself (the progress bar, a new picture).
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TSetupInit::Hide() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    // The progress bar is a child of window_ and is destroyed with it, so only its handle is
    // cleared.
    progress_ = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    // Assigning an empty image releases the loaded picture.
    picture_ = win::GdiPlusImage();
}

void TSetupInit::Paint(HDC dc) {
    // The 32x32 picture sits at 16,16. The text starts at x 56, 8 pixels past the picture.
    picture_.Draw(dc, 16, 16, 32, 32);
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    // The text box is 309 wide, ending at x 365, and 45 high, ending at y 55, just above the bar
    // at y 56.
    RECT text = {56, 10, 56 + 309, 10 + 45};
    const std::string preparing = EngineMessage(kMsgPreparing);
    DrawTextA(dc, preparing.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT CALLBACK TSetupInit::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TSetupInit*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_PAINT && self) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Swallowing WM_CLOSE means only Hide removes the form.
    if (msg == WM_CLOSE) return 0;  // no border icons: the form cannot be closed
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace qv
