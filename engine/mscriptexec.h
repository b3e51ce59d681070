// The interpreter: runs a loaded script from its first command to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CommandTable.h"
#include "DispatchTable.h"
#include "ExitCodes.h"
#include "Mathematics.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"

namespace qv {

// The exit code of a script that fails block validation.
inline constexpr int kExitValidationFailed = 314;

// A run-time error raised by a command handler.
class ERunTime : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TScriptRun {
  public:
    TScriptRun(const TScriptImage& image, ScriptVariables& vars, TRunHost& host,
               const TDispatchTable& dispatch);
    ~TScriptRun();

    // Runs the script; returns after its normal end or a run-time error.
    void Run(const std::string& packagePath);

    // --- for command handlers ---
    const TScriptImage& Image() const { return image_; }
    ScriptVariables& Vars() { return vars_; }
    TRunHost& Host() { return host_; }
    size_t Current() const { return current_; }
    const std::string& CurrentName() const { return image_.CommandNames[current_]; }
    const std::string& PackagePath() const { return packagePath_; }
    // True while a wizard loop runs its dialogs (the current command is one of them).
    bool InWizardLoop() const { return wizard_.active; }

    const std::string& Param(size_t k) const { return GetParameter(image_, current_, k); }
    std::string Expanded(size_t k) const { return vars_.ExpandText(Param(k)); }
    // Expanded, then expanded again as a path with doubled backslashes folded.
    std::string AsPath(size_t k) const { return vars_.ExpandPath(Expanded(k)); }
    bool Flag(size_t k) const { return TextToBool(Param(k)); }
    // A localizable parameter: translated while a setup language is active
    // (ordinal: its number among the command's localizable texts), then expanded.
    std::string Localized(size_t k, int ordinal) const;
    // Strict decimal parameter; a run-time error when it is not one.
    int64_t Integer(size_t k) const;
    // The command's origin: its name followed by " Action".
    const std::string& Origin() const { return origins_[current_]; }

    // Result variables. By reference: "$NAME$" or NAME, written in upper case.
    std::string ResultByReference(size_t k) const;
    // As written: created empty (upper case) when missing; returns the name.
    std::string ResultAsWritten(size_t k);
    void SetResult(std::string_view name, std::string_view value);

    // Ends the run after this command (normal end).
    void EndRun() { ended_ = true; }
    // The code of "Terminate with Exit Code".
    void SetExitCode(int code) { outcome_.scriptCode = code; }
    // Ends the run as failed (1603) or cancelled by the user (1602); the reason
    // is the setup log's last line. The first reason given stands.
    void Fail(const std::string& reason);
    void CancelByUser(const std::string& reason);
    // Ends the run with a restart of Windows, which the main program asks for
    // once the run is saved and its support folder gone.
    void EndWithRestart() {
        outcome_.restartStarted = true;
        ended_ = true;
    }
    // The exit code and its reason, from how the run ended.
    TExitChoice Ending() const;

    // The text file that "Read from Text File" keeps open between commands.
    struct OpenTextFile {
        std::FILE* file = nullptr;
        std::string path;
    };
    OpenTextFile& TextFile() { return textFile_; }
    void CloseTextFile();

    // The generator of "Mathematics", kept for the whole run.
    TRandomGenerator& Generator() { return generator_; }

    // Tables built by validation.
    const std::vector<std::string>& ActionStates() const { return actionStates_; }
    std::vector<std::string>& ActionStates() { return actionStates_; }
    const std::vector<std::string>& LoopStack() const { return loopStack_; }

    // --- control flow (the interpreter's own commands) ---
    // Steps from the current command towards the named command, skipping whole
    // loops on the way, and sets the program counter to it (land) or after it.
    void FindLoopTarget(std::string_view target, int direction, bool landOnTarget);
    void DoIf(bool elseIf);
    void DoElse();
    void DoWhile();
    void DoWend();
    void DoRepeat();
    void DoUntil();
    void DoBreak();
    void DoContinue();
    void DoGoToLabel();
    void DoWizardLoop();
    bool EvaluateCurrentCondition();

  private:
    // What the control flow needs to know of each command, classified once.
    using Kind = TFlowKind;
    void Classify();
    // Enabled and not "Ignore": taken by the fetch and counted by the scans.
    bool Enabled(size_t i) const { return active_[i] != 0; }
    bool IsLoopOpener(size_t i) const {
        return kinds_[i] == Kind::While || kinds_[i] == Kind::Repeat;
    }
    bool IsLoopCloser(size_t i) const {
        return kinds_[i] == Kind::Wend || kinds_[i] == Kind::Until;
    }
    void StartRun();
    void CommandLoop();
    bool ChooseNext(size_t& command);
    void RunSearch();
    bool StepWizard(size_t& command);
    size_t WizardBlockEnd(size_t from) const;
    void Dispatch(size_t command);
    void RunTimeError(const std::string& message);
    void NormalEnd();
    void PumpIfDue();
    void StepPump(size_t& stepped);
    void ClearFlow();
    void ResolveHandlers();

    const TScriptImage& image_;
    ScriptVariables& vars_;
    TRunHost& host_;
    const TDispatchTable& dispatch_;

    std::string packagePath_;
    size_t pc_ = 0;
    size_t current_ = 0;
    bool branchSearch_ = false;
    bool endSearch_ = false;
    bool evaluateNext_ = false;
    std::vector<std::string> loopStack_;
    struct {
        bool active = false;
        int direction = 1;  // NEXT +1, BACK -1, CANCEL 0
        size_t position = 0;
    } wizard_;
    std::map<std::string, size_t> labels_;
    // Per command, resolved once: its handler, and how it is dispatched.
    enum class Dispatched : uint8_t { NoOp, Handled, Unsupported, Plugin };
    std::vector<Dispatched> dispatched_;
    std::vector<TCommandHandler> handlers_;
    std::vector<std::string> origins_;
    std::vector<Kind> kinds_;
    std::vector<uint8_t> enabled_;  // flag is not "C"
    std::vector<uint8_t> active_;   // enabled and not "Ignore"
    std::vector<std::string> actionStates_;
    uint32_t pumpTime_ = 0;
    bool ended_ = false;
    TRunOutcome outcome_;
    OpenTextFile textFile_;
    TRandomGenerator generator_;
};

// Runs a script with the engine's dispatch table. Does not return when the
// script fails validation (the host ends the process with 314).
TExitChoice RunScriptToEnd(const TScriptImage& image, ScriptVariables& vars, TRunHost& host,
                           const TDispatchTable& dispatch, const std::string& packagePath);
// The same, for the exit code alone.
int RunScript(const TScriptImage& image, ScriptVariables& vars, TRunHost& host,
              const TDispatchTable& dispatch, const std::string& packagePath);

}  // namespace qv
