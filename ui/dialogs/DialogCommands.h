// "Display Dialog" and "Hide Dialog": the skip variable, modal and modeless
// display, the result variable and the dialog window handle (WINDOWHANDLE). The
// windows themselves belong to the dialog host behind TDialogWindows, so the
// command logic runs (and is tested) without Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TScriptRun;
class TDispatchTable;

// The result codes of ShowDialog: cancel, next, back, a custom result with its text.
enum : int { kDialogCustom = 8 };

struct TDialogOutcome {
    int64_t code = 0;  // the modal result, or the window handle of a modeless dialog
    std::string text;  // with kDialogCustom: the name of the control that ended it
};

// The window side of the dialog host.
class TDialogWindows {
  public:
    virtual ~TDialogWindows() = default;
    virtual void PrepareDialog(const std::string& key) = 0;
    virtual void ReleaseDialog(const std::string& key) = 0;
    // Silent runs: {6} without touching a window.
    virtual TDialogOutcome ShowDialog(const std::string& key, bool modal) = 0;
    virtual void HideDialog(const std::string& name) = 0;
    // Drawing of the dialog's window stopped (true) and resumed while it is prepared.
    virtual void FreezeDrawing(const std::string& key, bool frozen) = 0;
    // The dialog window handle changed (0: none).
    virtual void SetDialogWindow(uint64_t handle) = 0;
    // The progress display of the current dialog ("$ZEPH$": the workers' shared values).
    virtual void RefreshProgress(std::string_view /*text*/, bool /*publishCancel*/,
                                 int64_t /*minimum*/, int64_t /*maximum*/, int64_t /*position*/) {}
};

class TDialogCommands {
  public:
    explicit TDialogCommands(TDialogWindows& windows) : windows_(windows) {}

    // The "Display Dialog" command at index `command`: the dialog's result, or -1
    // when the skip variable says the dialog is passed over.
    int Display(TScriptRun& run, size_t command, bool inWizardLoop);
    void Hide(TScriptRun& run);

    // The dialog key of a command: its index in decimal.
    static std::string KeyOf(size_t command) { return std::to_string(command); }
    // The text a result is stored as: NOTMODAL, CANCEL, NEXT, BACK or the custom text.
    static std::string ResultText(int64_t code, const std::string& customText);

  private:
    void SetDialogWindow(TScriptRun& run, uint64_t handle, const char* origin);

    TDialogWindows& windows_;
    std::string lastKey_;     // the key displayed last
    std::string releaseKey_;  // the key to release before the next display
};

// "Display Dialog" outside a wizard loop and "Hide Dialog" go to the run's host.
void RegisterDialogCommands(TDispatchTable& table);

}  // namespace qv
