// The interpreter's host in the engine: setup log, message boxes, message pump.
#pragma once

#include "RunHost.h"

namespace qv {

class ScriptVariables;

class TEngineRunHost : public TRunHost {
public:
    explicit TEngineRunHost(const ScriptVariables& vars) : vars_(vars) {}

    void Log(std::string_view line) override;
    void ShowError(std::string_view text) override;
    void PumpMessages() override;
    uint32_t TickCount() override;
    [[noreturn]] void TerminateProcess(int exitCode) override;

private:
    const ScriptVariables& vars_;
};

}  // namespace qv
