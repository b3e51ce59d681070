// The interpreter's host in the engine: setup log, message boxes, message pump.
#pragma once

#include <string>

#include "Localization.h"
#include "RunHost.h"

namespace qv {

class ScriptVariables;

// What start-up knows that the script sees as variables.
struct TStartupValues {
    std::string engineFolder, exeFile, tempFolder, supportFolder, dataFolder, commandLineTail,
        logPath, packagePath;
};

class TEngineRunHost : public TRunHost {
  public:
    TEngineRunHost(const ScriptVariables& vars, TStartupValues values);

    // The start-up folders and switches, before the rest of the run's variables.
    void InitializeVariables(TScriptRun& run) override;
    void Log(std::string_view line) override;
    void ShowError(std::string_view text) override;
    void PumpMessages() override;
    uint32_t TickCount() override;
    [[noreturn]] void TerminateProcess(int exitCode) override;
    void SelectLanguage(TScriptRun& run) override { localization_.ChooseLanguage(run); }
    void RefreshLanguage(TScriptRun& run) override { localization_.Refresh(run); }
    std::string TranslateParameter(std::string_view text, std::string_view commandId,
                                   int ordinal) override {
        return localization_.TranslateParameter(text, commandId, ordinal);
    }
    std::optional<std::string> TranslateDialogText(std::string_view key,
                                                   std::string_view control) override {
        return localization_.TranslateDialogText(key, control);
    }

  private:
    const ScriptVariables& vars_;
    TStartupValues values_;
    TLocalization localization_;
};

}  // namespace qv
