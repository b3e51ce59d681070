// The hidden host form: the window that owns the engine-wide timers and wakes the
// UI pump, and the pump itself (one message per pass, or a blocking wait on a
// worker in a silent run). Never shown; not created in a silent run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "TaskbarState.h"

namespace qv {

class ScriptVariables;

// The taskbar list of the system (ITaskbarList3), created on first use and
// created again on later uses while it is absent.
class TSystemTaskbarList : public TTaskbarList {
  public:
    ~TSystemTaskbarList() override;
    bool SetProgressState(uint64_t window, TaskbarMode mode) override;
    bool SetProgressValue(uint64_t window, uint64_t completed, uint64_t total) override;

  private:
    bool Create();
    void* list_ = nullptr;  // ITaskbarList3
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

    explicit TImageListPool(ScriptVariables& vars);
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
    uint64_t DialogWindowValue() const {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(dialogWindow_));
    }

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Dispatch(MSG& msg);

    ScriptVariables& vars_;
    HWND window_ = nullptr;
    HWND dialogWindow_ = nullptr;
    DWORD mainThread_ = 0;
    bool busy_ = false;
    std::map<UINT, std::function<bool()>> watchdogs_;
    std::unique_ptr<TTaskbarList> taskbarList_;
    std::unique_ptr<TTaskbarState> taskbar_;
};

}  // namespace qv
