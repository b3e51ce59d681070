#include "ImageListPool.h"

#include "ScriptVariables.h"

namespace qv {

namespace {

const char* const kClassName = "TImageListPool";
constexpr UINT kSynchronizeMessage = WM_APP + 1;

}  // namespace

TImageListPool::TImageListPool(ScriptVariables& vars) : vars_(vars), mainThread_(GetCurrentThreadId()) {
    if (vars_.Silent()) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), this);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TImageListPool::~TImageListPool() {
    if (window_) DestroyWindow(window_);
}

bool TImageListPool::Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) return false;
    // The dialog's keyboard: Tab and arrow keys move the focus, Enter presses the
    // default button and Escape the Cancel button.
    if (dialogWindow_ && IsWindow(dialogWindow_) && IsDialogMessageA(dialogWindow_, &msg))
        return true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

void TImageListPool::PumpOnce(HANDLE worker) {
    if (vars_.Silent()) {
        if (!worker) return;
        // Blocking, but still running the worker's synchronized calls (sent messages).
        while (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return;
    }
    MSG msg;
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
}

void TImageListPool::PumpWaiting() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
}

void TImageListPool::Synchronize(const std::function<void()>& call) {
    if (GetCurrentThreadId() == mainThread_) return call();
    if (window_) {
        SendMessageA(window_, kSynchronizeMessage, 0, reinterpret_cast<LPARAM>(&call));
        return;
    }
    // Silent: no window; the main thread waits on the worker handle, so run the call here.
    call();
}

void TImageListPool::Wake() {
    if (window_) PostMessageA(window_, WM_NULL, 0, 0);
}

LRESULT CALLBACK TImageListPool::WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kSynchronizeMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace qv
