// What the interpreter needs from its surroundings: the setup log, message boxes,
// the window-message pump, the clock, and the places where later subsystems hook
// into a run. The engine implements it with Win32; tests use a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class TScriptRun;
class TImageListPool;
class TMessageWindows;

// The result codes of a dialog: cancel, next (yes) and back (no).
enum : int { kDialogCancel = 2, kDialogNext = 6, kDialogBack = 7 };

class TRunHost {
  public:
    virtual ~TRunHost() = default;

    virtual void Log(std::string_view line) = 0;
    // A modal error box with no owner window, the error icon and the wizard title.
    virtual void ShowError(std::string_view text) = 0;
    // Handles every waiting window message.
    virtual void PumpMessages() = 0;
    virtual uint32_t TickCount() = 0;
    // Ends the process at once with the exit code (no clean-up).
    [[noreturn]] virtual void TerminateProcess(int exitCode) = 0;

    // Start of a run: the predefined variables, the product identity and the
    // language; the default sets SILENT from the silent flag.
    virtual void InitializeVariables(TScriptRun& run);
    // Before every command: engine state refreshed from variables; the default
    // refreshes the silent flag from SILENT (reread only when it was written).
    virtual void RefreshFromVariables(TScriptRun& run);
    // After a command is chosen, before it runs: the cancel state and progress.
    virtual void BeforeCommand(TScriptRun&) {}
    // The end-of-script clean-up beyond what the interpreter owns.
    virtual void EndOfScript(TScriptRun&) {}

    // "Display Dialog" (inside a wizard loop and, through the dispatch table,
    // outside): returns the dialog's result (kDialogNext, kDialogBack,
    // kDialogCancel, or another value), or -1 when the dialog's display condition
    // is not met and it is skipped. The default reports the command unsupported.
    virtual int DisplayDialog(TScriptRun& run, size_t command);
    virtual void HideDialog(TScriptRun& run);

    // The window side of "MessageBox", "MessageBalloon" and "System Tray"
    // (nullptr: none, and the commands report a run-time error).
    virtual TMessageWindows* MessageWindows() { return nullptr; }

    // The translation of a parameter text while a setup language is active.
    virtual std::string TranslateParameter(std::string_view text, std::string_view /*commandId*/,
                                           int /*index*/) {
        return std::string(text);
    }
    // The translation of a dialog control's text (key: the dialog's hint); nullopt
    // when the setup language has none, and the dialog keeps its own text.
    virtual std::optional<std::string> TranslateDialogText(std::string_view /*key*/,
                                                           std::string_view /*control*/) {
        return std::nullopt;
    }
    // Set Variable's hooks into later subsystems.
    virtual std::string AcceptNativeLogging(std::string_view value) { return std::string(value); }
    virtual void RememberVariable(std::string_view) {}
    virtual void SetDownloadTimeout(int) {}
    virtual void SetBusy(bool) {}
    virtual void RefreshProgress(std::string_view /*text*/, int64_t /*position*/) {}
    // After "Apply Changes" ended as COMPLETE or REBOOT: the maintenance
    // registration of an install, or its removal after an uninstall.
    virtual void AfterApplyChanges(TScriptRun&, bool /*install*/, bool /*uninstall*/) {}
    // The progress display's error state before a run-time error box.
    virtual void SetErrorState() {}
    // The hidden host form whose worker wait runs long work on a worker thread;
    // none where the engine has no windows (the commands then work in place).
    virtual TImageListPool* HostForm() { return nullptr; }

  private:
    int silentWatch_ = -1;
    uint32_t silentVersion_ = 0;
};

}  // namespace qv
