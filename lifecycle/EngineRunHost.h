// The interpreter's host in the engine: setup log, message boxes, message pump.
#pragma once

#include <string>

#include "DialogCommands.h"
#include "RunHost.h"

namespace qv {

class ScriptVariables;
class TDialogHost;

// What start-up knows that the script sees as variables.
struct TStartupValues {
    std::string engineFolder, exeFile, tempFolder, supportFolder, dataFolder, commandLineTail,
        logPath, packagePath;
};

class TEngineRunHost : public TRunHost {
  public:
    // The dialog host shows the dialogs and pumps the messages.
    TEngineRunHost(const ScriptVariables& vars, TStartupValues values, TDialogHost& dialogs);

    // The start-up folders and switches, before the rest of the run's variables.
    void InitializeVariables(TScriptRun& run) override;
    void Log(std::string_view line) override;
    void ShowError(std::string_view text) override;
    void PumpMessages() override;
    uint32_t TickCount() override;
    [[noreturn]] void TerminateProcess(int exitCode) override;
    int DisplayDialog(TScriptRun& run, size_t command) override;
    void HideDialog(TScriptRun& run) override;

  private:
    const ScriptVariables& vars_;
    TStartupValues values_;
    TDialogHost& dialogs_;
    TDialogCommands commands_;
};

}  // namespace qv
