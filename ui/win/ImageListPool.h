// The hidden host form: the window that owns the engine-wide timers and wakes the
// UI pump, and the pump itself (one message per pass, or a blocking wait on a
// worker in a silent run). Never shown; not created in a silent run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace qv {

class ScriptVariables;

class TImageListPool {
  public:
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

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Dispatch(MSG& msg);

    ScriptVariables& vars_;
    HWND window_ = nullptr;
    HWND dialogWindow_ = nullptr;
    DWORD mainThread_ = 0;
};

}  // namespace qv
