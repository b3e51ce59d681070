// The interpreter's host in the engine: setup log, message boxes, message pump.
#pragma once

#include <string>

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
    TEngineRunHost(const ScriptVariables& vars, TStartupValues values)
        : vars_(vars), values_(std::move(values)) {}

    // The start-up folders and switches, before the rest of the run's variables.
    void InitializeVariables(TScriptRun& run) override;
    void Log(std::string_view line) override;
    void RememberVariable(std::string_view name) override;
    void ShowError(std::string_view text) override;
    void PumpMessages() override;
    uint32_t TickCount() override;
    [[noreturn]] void TerminateProcess(int exitCode) override;

  private:
    const ScriptVariables& vars_;
    TStartupValues values_;
};

}  // namespace qv
