// The hidden host form: the window that owns the engine-wide timers and wakes the
// UI pump, and the pump itself (one message per pass, or a blocking wait on a
// worker in a silent run). Never shown; not created in a silent run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ComponentPopup.h"
#include "TaskbarState.h"
#include "TrayIcon.h"

namespace qv {

class ScriptVariables;

// The taskbar list of the system (ITaskbarList3), created on first use and
// created again on later uses while it is absent.
class TSystemTaskbarList : public TTaskbarList {
  public:
    ~TSystemTaskbarList() override;
    bool SetProgressState(uint64_t window, TaskbarMode mode) override;
    bool SetProgressValue(uint64_t window, uint64_t completed, uint64_t total) override;
    bool AddThumbnailButton(uint64_t window, const std::wstring& tooltip) override;
    bool SetOverlayIcon(uint64_t window, bool on, const std::string& description) override;

  private:
    bool Create();
    void* list_ = nullptr;          // ITaskbarList3
    void* buttonImages_ = nullptr;  // HIMAGELIST: ImageListWin7
};

class TImageListPool {
  public:
    // The watchdog timers, one per worker kind; each fires 5000 ms after it is armed.
    enum : UINT {
        kThxTimer = 1,  // TExtractMedia
        kThyTimer,      // TGrabMedia
        kThzTimer,      // TCopyMedia
        kTraTimer,      // TRunApp
        kTraxTimer,     // TRunAs
        kTdemTimer,     // TDirectExtractMedia
        kTfafTimer,     // TFindAllFilesThread
        kPlugTimer,     // TScriptThread
        kSpoolTimer,    // TNativeThread
    };
    static constexpr UINT kWatchdogInterval = 5000;
    // Win7Timer ends the taskbar's paused state after a balloon; TimerWin7 adds
    // the thumbnail button once the dialog's taskbar button exists.
    enum : UINT { kWin7Timer = 20, kTimerWin7 = 21 };
    static constexpr UINT kThumbnailRetryInterval = 314;
    // The notification of a thumbnail button click (high word of a WM_COMMAND's wParam).
    static constexpr WORD kThumbnailClick = 0x1800;
    // The message of the tray icon's mouse events (lParam: the mouse message).
    static constexpr UINT kTrayMessage = WM_APP + 2;

    explicit TImageListPool(ScriptVariables& vars);
    // With another taskbar list than the system's (tests).
    TImageListPool(ScriptVariables& vars, std::unique_ptr<TTaskbarList> taskbarList);
    ~TImageListPool();
    TImageListPool(const TImageListPool&) = delete;
    TImageListPool& operator=(const TImageListPool&) = delete;

    // The hidden window (none in a silent run).
    HWND Window() const { return window_; }

    // One step of the UI pump: one window message (sleeping until one arrives),
    // with the keyboard of the dialog window handled as in a dialog box; in a
    // silent run, a blocking wait for the worker thread when one is given.
    void PumpOnce(HANDLE worker);
    // Every waiting message, without waiting for new ones.
    void PumpWaiting();

    // The dialog window handle: the dialog shown last (0 when none).
    HWND DialogWindow() const { return dialogWindow_; }
    void SetDialogWindow(HWND w) { dialogWindow_ = w; }

    // Runs a function on the main thread (a worker's synchronized call) and
    // returns when it has run. From the main thread itself it runs at once.
    void Synchronize(const std::function<void()>& call);
    // Wakes a PumpOnce that sleeps for a message.
    void Wake();

    // Arms a watchdog timer (an armed timer keeps its interval). At its tick the
    // timer is disarmed and the check runs; a check that returns true arms it again.
    void ArmWatchdog(UINT timer, std::function<bool()> check);
    void DisarmWatchdog(UINT timer);

    // True while a worker wait runs (the progress timers refresh the dialog).
    bool Busy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }

    TTaskbarState& Taskbar() { return *taskbar_; }
    void SetTaskbarState(bool active, bool error, bool restore) {
        taskbar_->SetTaskbarState(active, error, restore, DialogWindowValue());
    }
    void SetTaskbarOverlay(bool on, bool restore) {
        taskbar_->SetTaskbarOverlay(on, restore, DialogWindowValue());
    }

    // Tray: the icon with the hint TITLE; a click or double click on it runs
    // ShowFromTray. Nothing happens in a silent run.
    void ShowTrayIcon();
    void HideTrayIcon();
    bool TrayIconVisible() const { return tray_ && tray_->Visible(); }
    // The balloon from the tray icon (time in milliseconds), with the taskbar
    // paused for as long as it shows.
    void ShowBalloon(const std::string& title, const std::string& text, win::BalloonIcon icon,
                     UINT timeout);
    // The dialogs minimized to the tray: a dialog shown meanwhile is deferred.
    bool MinimizedToTray() const { return minimizedToTray_; }
    void SetMinimizedToTray(bool minimized) { minimizedToTray_ = minimized; }
    void DeferDialog(HWND dialog) { deferredDialog_ = dialog; }
    HWND DeferredDialog() const { return deferredDialog_; }
    // Brings the current (or the deferred) dialog back from the tray.
    void ShowFromTray();
    // The same, with the dialog also restored when it was not in the tray.
    void RestoreFromTray();
    // A dialog that the window system may not close: with the tray icon visible
    // ShowFromTray, else the dialog is shown, on top, restored and in front.
    void RefuseDialogClose(HWND dialog);

    // TimerWin7: after a dialog is shown, adds its thumbnail button (Windows 7
    // and later), again every 314 ms until the taskbar takes it.
    void ArmThumbnailButton();
    // ApplicationEventsMessage: the thumbnail button's click shows the About box;
    // true when the message was handled.
    bool ApplicationEventsMessage(const MSG& msg);
    // The About box (also the dialogs' system-menu item).
    void ShowAbout();

    // Popup: the component pop-up menu (none in a silent run).
    TComponentPopup* Popup() { return popup_.get(); }
    uint64_t DialogWindowValue() const {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(dialogWindow_));
    }

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Dispatch(MSG& msg);
    // The dialog window shown, on top, (restored,) and in front.
    void BringBack(HWND dialog, bool restore);
    void TimerWin7Timer();

    ScriptVariables& vars_;
    HWND window_ = nullptr;
    HWND dialogWindow_ = nullptr;
    DWORD mainThread_ = 0;
    bool busy_ = false;
    std::map<UINT, std::function<bool()>> watchdogs_;
    std::unique_ptr<TTaskbarList> taskbarList_;
    std::unique_ptr<TTaskbarState> taskbar_;
    std::unique_ptr<win::TTrayIcon> tray_;
    std::unique_ptr<TComponentPopup> popup_;
    bool minimizedToTray_ = false;
    HWND deferredDialog_ = nullptr;
};

}  // namespace qv
