/*
 * Runs the window side of a run from a hidden tool window. It pumps and routes messages, keeps the
 * tray icon and balloons, drives the taskbar button through an ITaskbarList3 created on first use,
 * runs watchdog checks on timers and carries calls from other threads onto the main thread.
 * dialogWindow_ is the page that gets keyboard routing and taskbar work. While the run is
 * minimized to the tray, a new page waits in deferredDialog_ until ShowFromTray. In a silent run
 * no window exists, so the tray, timers and watchdogs stay off.
 */
#include "ImageListPool.h"

#include <shobjidl.h>

#include "ExternalNames.h"
#include "PageKeyboard.h"
#include "ScriptVariables.h"
#include "WideFiles.h"
#include "WindowsVersion.h"

namespace qv {

namespace {

const char* const kClassName = "TImageListPool";
constexpr UINT kSynchronizeMessage = WM_APP + 1;

}  // namespace

TSystemTaskbarList::~TSystemTaskbarList() {
    // list_ holds the interface as an untyped pointer and is released once, here.
    if (list_) static_cast<ITaskbarList3*>(list_)->Release();
}

// Created on first use, and again on later uses while it is absent.
bool TSystemTaskbarList::Create() {
    if (list_) return true;
    // COM is initialised on each attempt. A failed create or HrInit leaves list_ null, so the next
    // use tries again.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
        return false;
    if (FAILED(list->HrInit())) {
        list->Release();
        return false;
    }
    list_ = list;
    return true;
}

bool TSystemTaskbarList::AddThumbnailButton(uint64_t window, const std::wstring& tooltip) {
    if (!Create()) return false;
    THUMBBUTTON button = {};
    // The system's information icon stands for the About button's picture.
    button.dwMask = static_cast<THUMBBUTTONMASK>(THB_ICON | THB_TOOLTIP | THB_FLAGS);
    button.iId = 0;
    button.hIcon = LoadIcon(nullptr, IDI_INFORMATION);
    // lstrcpynW cuts the tooltip to the size of szTip and terminates it.
    lstrcpynW(button.szTip, tooltip.c_str(), ARRAYSIZE(button.szTip));
    // Clicking the button closes the thumbnail preview.
    button.dwFlags = THBF_DISMISSONCLICK;
    return SUCCEEDED(static_cast<ITaskbarList3*>(list_)->ThumbBarAddButtons(
        reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), 1, &button));
}

bool TSystemTaskbarList::SetOverlayIcon(uint64_t window, bool on, const std::string& description) {
    if (!Create()) return false;
    // ImageList7's picture: the system's information icon.
    const std::wstring text = win::Widen(description);
    return SUCCEEDED(static_cast<ITaskbarList3*>(list_)->SetOverlayIcon(
        reinterpret_cast<HWND>(static_cast<uintptr_t>(window)),
        on ? LoadIcon(nullptr, IDI_INFORMATION) : nullptr, on ? text.c_str() : nullptr));
}

bool TSystemTaskbarList::SetProgressValue(uint64_t window, uint64_t completed, uint64_t total) {
    return Create() &&
           SUCCEEDED(static_cast<ITaskbarList3*>(list_)->SetProgressValue(
               reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), completed, total));
}

bool TSystemTaskbarList::SetProgressState(uint64_t window, TaskbarMode mode) {
    if (!Create()) return false;
    // The mode's integer value indexes this table in the order normal, indeterminate, error,
    // paused.
    const TBPFLAG flags[] = {TBPF_NORMAL, TBPF_INDETERMINATE, TBPF_ERROR, TBPF_PAUSED};
    return SUCCEEDED(static_cast<ITaskbarList3*>(list_)->SetProgressState(
        reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), flags[static_cast<int>(mode)]));
}

TImageListPool::TImageListPool(ScriptVariables& vars)
    : TImageListPool(vars, std::make_unique<TSystemTaskbarList>()) {}

TImageListPool::TImageListPool(ScriptVariables& vars, std::unique_ptr<TTaskbarList> taskbarList)
    : vars_(vars),
      mainThread_(GetCurrentThreadId()),
      taskbarList_(std::move(taskbarList)),
      taskbar_(std::make_unique<TTaskbarState>(vars, *taskbarList_,
                                               WindowsVersionAtLeast(6, 1, false))) {
    // A silent run creates no window, tray icon or popup.
    if (vars_.Silent()) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), this);
    if (!window_) return;
    // The pointer is stored only after creation, so messages sent during CreateWindowExA find no
    // owner; WindowProc checks for that.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    tray_ = std::make_unique<win::TTrayIcon>(window_, kTrayMessage);
    popup_ = std::make_unique<TComponentPopup>();
}

TImageListPool::~TImageListPool() {
    // The tray icon is removed before the window it is bound to is destroyed.
    tray_.reset();  // the icon leaves the notification area
    if (window_) DestroyWindow(window_);
}

bool TImageListPool::Dispatch(MSG& msg) {
    // Returns false only for WM_QUIT. The order is thumbnail click, then page keys, then the
    // dialog keyboard, and only unclaimed messages are translated and dispatched.
    if (msg.message == WM_QUIT) return false;
    if (ApplicationEventsMessage(msg)) return true;
    if (dialogWindow_ && IsWindow(dialogWindow_) && win::HandlePageKeys(dialogWindow_, msg))
        return true;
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
            // WAIT_OBJECT_0 + 1 means a sent message is queued. Peeking delivers sent messages, so
            // the loop runs them and waits again until the worker handle is signalled.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return;
    }
    MSG msg;
    // Blocks for one message; WM_QUIT or an error dispatches nothing.
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
}

void TImageListPool::PumpWaiting() {
    // Dispatches everything already queued without waiting for more.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
}

void TImageListPool::Synchronize(const std::function<void()>& call) {
    // On the main thread the call runs directly. From another thread, SendMessageA blocks until
    // the window procedure on the main thread has run it, so the pointer to call stays valid.
    if (GetCurrentThreadId() == mainThread_) return call();
    if (window_) {
        SendMessageA(window_, kSynchronizeMessage, 0, reinterpret_cast<LPARAM>(&call));
        return;
    }
    // Silent: no window; the main thread waits on the worker handle, so run the call here.
    call();
}

void TImageListPool::Wake() {
    // WM_NULL does nothing itself but makes a blocked GetMessageA in PumpOnce return.
    if (window_) PostMessageA(window_, WM_NULL, 0, 0);
}

void TImageListPool::ArmWatchdog(UINT timer, std::function<bool()> check) {
    // Each timer id holds at most one check; arming an id that is already armed is ignored.
    if (!window_ || watchdogs_.count(timer)) return;
    watchdogs_[timer] = std::move(check);
    SetTimer(window_, timer, kWatchdogInterval, nullptr);
}

void TImageListPool::DisarmWatchdog(UINT timer) {
    if (!window_) return;
    KillTimer(window_, timer);
    watchdogs_.erase(timer);
}

void TImageListPool::ShowTrayIcon() {
    if (tray_) tray_->Show(vars_.GetVariable(var::TITLE));
}

void TImageListPool::HideTrayIcon() {
    if (tray_) tray_->Hide();
}

void TImageListPool::ShowBalloon(const std::string& title, const std::string& text,
                                 win::BalloonIcon icon, UINT timeout) {
    if (!tray_) return;
    // The taskbar state is switched for the balloon, and kWin7Timer switches it back once timeout
    // has passed.
    SetTaskbarState(true, false, false);
    SetTimer(window_, kWin7Timer, timeout, nullptr);
    tray_->ShowBalloon(vars_.GetVariable(var::TITLE), title, text, icon, timeout);
}

void TImageListPool::BringBack(HWND dialog, bool restore) {
    if (!dialog) return;
    ShowWindow(dialog, SW_SHOW);
    BringWindowToTop(dialog);
    if (restore) SendMessageA(dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(dialog);
}

void TImageListPool::ShowFromTray() {
    // When not minimized to the tray, only the current dialog is brought back, without a restore.
    if (!minimizedToTray_) return BringBack(dialogWindow_, false);
    minimizedToTray_ = false;
    // A page shown while minimized becomes the dialog window only now.
    if (deferredDialog_) {
        ShowWindow(deferredDialog_, SW_SHOW);
        SetFocus(deferredDialog_);
        PumpWaiting();
        dialogWindow_ = deferredDialog_;
        deferredDialog_ = nullptr;
    }
    BringBack(dialogWindow_, true);
}

void TImageListPool::RestoreFromTray() {
    if (minimizedToTray_) return ShowFromTray();
    BringBack(dialogWindow_, true);
}

void TImageListPool::RefuseDialogClose(HWND dialog) {
    if (TrayIconVisible()) return ShowFromTray();
    BringBack(dialog, true);
}

void TImageListPool::ArmThumbnailButton() {
    if (window_ && taskbar_->Enabled())
        SetTimer(window_, kTimerWin7, kThumbnailRetryInterval, nullptr);
}

void TImageListPool::TimerWin7Timer() {
    KillTimer(window_, kTimerWin7);
    if (!dialogWindow_ || !IsWindow(dialogWindow_)) return;
    if (!taskbarList_->AddThumbnailButton(DialogWindowValue(), L"About Quorvane")) {
        ArmThumbnailButton();  // the taskbar button does not exist yet
        return;
    }
    // Once the button exists, the overlay and state are applied again when the taskbar state
    // reports them as set.
    if (taskbar_->LastOverlay()) SetTaskbarOverlay(false, true);
    if (taskbar_->LastActive()) SetTaskbarState(false, false, true);
}

bool TImageListPool::ApplicationEventsMessage(const MSG& msg) {
    if (msg.message != WM_COMMAND || !dialogWindow_ || msg.hwnd != dialogWindow_ ||
        HIWORD(msg.wParam) != kThumbnailClick)
        return false;
    ShowAbout();
    return true;
}

void TImageListPool::ShowAbout() {
    // The taskbar state is switched while the message box is up and switched back after it closes.
    SetTaskbarState(true, false, false);
    MessageBoxA(dialogWindow_,
                "Quorvane Wizard\r\n\r\nQuorvane setup engine: installs, maintains and removes "
                "software.\r\nBuilt with mingw-w64; runs on Windows and under Wine.",
                "Quorvane Wizard", MB_OK | MB_ICONINFORMATION);
    SetTaskbarState(false, false, false);
}

LRESULT CALLBACK TImageListPool::WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TImageListPool*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (msg == kTrayMessage && self) {
        // TrayClick and TrayDblClick.
        if (lp == WM_LBUTTONUP || lp == WM_LBUTTONDBLCLK) self->ShowFromTray();
        return 0;
    }
    if (msg == WM_TIMER && self && wp == kWin7Timer) {
        // Win7TimerTimer: the balloon has gone; the taskbar shows progress again.
        KillTimer(w, kWin7Timer);
        self->SetTaskbarState(false, false, false);
        return 0;
    }
    if (msg == WM_TIMER && self && wp == kTimerWin7) {
        self->TimerWin7Timer();
        return 0;
    }
    if (msg == WM_TIMER && self) {
        const UINT timer = static_cast<UINT>(wp);
        // The timer is killed and its check taken out of the map before the check runs, so the
        // check may re-arm or disarm its own id. A true result arms it again.
        KillTimer(w, timer);
        auto it = self->watchdogs_.find(timer);
        if (it == self->watchdogs_.end()) return 0;
        std::function<bool()> check = std::move(it->second);
        self->watchdogs_.erase(it);
        if (check()) self->ArmWatchdog(timer, std::move(check));
        return 0;
    }
    if (msg == kSynchronizeMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace qv
