// Runs small scripts through the interpreter with a recording host.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "DataCommands.h"
#include "DispatchTable.h"
#include "EvalCommands.h"
#include "ImageFixture.h"
#include "LocalizationCommands.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "TerminationCommands.h"
#include "mscriptexec.h"

namespace qv::test {

struct ProcessTerminated {
    int exitCode;
};

class RecordingHost : public TRunHost {
  public:
    std::vector<std::string> log, errors;
    std::vector<size_t> dialogs;         // commands shown, in order
    std::deque<int> answers;             // results the dialogs give, in order
    std::vector<size_t> skippedDialogs;  // dialogs whose display condition is false
    int pumps = 0;
    uint32_t clock = 0;

    void Log(std::string_view line) override { log.emplace_back(line); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    void PumpMessages() override { ++pumps; }
    uint32_t TickCount() override { return clock += 100; }
    [[noreturn]] void TerminateProcess(int exitCode) override { throw ProcessTerminated{exitCode}; }
    int DisplayDialog(TScriptRun& run, size_t command) override {
        for (size_t s : skippedDialogs)
            if (s == command) return -1;
        dialogs.push_back(command);
        if (answers.empty()) return kDialogNext;
        const int a = answers.front();
        answers.pop_front();
        const char* word = a == kDialogBack ? "BACK" : a == kDialogCancel ? "CANCEL" : "NEXT";
        run.Vars().SetVariable(run.Param(2).empty() ? "WIZARD" : run.Param(2), word,
                               "Display Dialog");
        return a;
    }
};

struct ScriptRunFixture {
    TVariableManager store;
    ScriptVariables vars{store};
    RecordingHost host;
    TDispatchTable dispatch;
    int exitCode = 0;
    TExitChoice ending;

    ScriptRunFixture() {
        RegisterDataCommands(dispatch);
        RegisterEvalCommands(dispatch);
        RegisterTerminationCommands(dispatch);
        RegisterLocalizationCommands(dispatch);
    }

    void Run(const std::vector<FixtureCommand>& commands) {
        const TScriptImage image = RoundTrip(MakeImage(commands));
        ending = RunScriptToEnd(image, vars, host, dispatch, "C:\\support\\setup.msi");
        exitCode = ending.code;
    }
    std::string Get(const std::string& name) const { return vars.GetVariable(name); }
};

// Shorthands for script lines. Like the compiler, they write every block with
// all its parameters (here: at least eight), so no lookup runs into the next block.
inline FixtureCommand Cmd(std::string name, std::vector<std::string> params = {}) {
    if (!params.empty() && params.size() < 8) params.resize(8);
    return {std::move(name), std::move(params)};
}
inline FixtureCommand Set(std::string var, std::string value) {
    return Cmd("Set Variable", {std::move(var), std::move(value)});
}
// Appends text to the trace variable T.
inline FixtureCommand Trace(std::string text) {
    return Set("T", "$T$" + text);
}
inline FixtureCommand Cond(std::string name, std::string var, std::string code, std::string value,
                           std::string negate = "") {
    return Cmd(std::move(name),
               {std::move(var), std::move(code), std::move(value), std::move(negate)});
}
inline FixtureCommand Disabled(FixtureCommand c) {
    c.disabled = true;
    return c;
}

}  // namespace qv::test
