/*
 * Runs a compiled script image from its first command to its end. The constructor classifies every
 * command once; Run then compiles the script, clears the variable store, indexes labels and
 * resolves handlers before CommandLoop fetches and dispatches commands. Flow commands mostly do
 * not jump directly: DoIf and DoElse set search flags that the next ChooseNext turns into a
 * RunSearch moving pc_, loops move pc_ through FindLoopTarget, and wizard loops step through
 * dialogs in StepWizard. An exception from a command ends the run through RunTimeError; Fail and
 * CancelByUser keep the first reason, and Ending turns the recorded outcome into an exit code.
 */
#include "mscriptexec.h"

#include "BlockCompiler.h"
#include "DispatchTable.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "TextUtil.h"
#include "mEval.h"

namespace qv {

namespace {

// Waiting window messages are handled before a command once this much time has
// passed since the last pump, and during long scans every this many steps.
constexpr uint32_t kPumpIntervalMs = 314;
constexpr size_t kScanPumpSteps = 313;

}  // namespace

// What runs once per run or on an error is marked [[gnu::cold]]: built for size
// in this file built for speed (qv_speed_critical); the command loop is not.
[[gnu::cold]] TScriptRun::TScriptRun(const TScriptImage& image, ScriptVariables& vars,
                                     TRunHost& host, const TDispatchTable& dispatch)
    : image_(image), vars_(vars), host_(host), dispatch_(dispatch) {
    // Classification depends only on the image, so it is done once at construction, before any
    // run.
    Classify();
}

[[gnu::cold]] void TScriptRun::Classify() {
    const size_t count = image_.CommandCount();
    kinds_.assign(count, Kind::Other);
    enabled_.assign(count, 0);
    active_.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // Names missing from the command table keep Kind::Other; active_ excludes both disabled
        // commands and those of kind Ignore.
        if (const TCommandInfo* row = FindCommand(image_.CommandNames[i])) kinds_[i] = row->flow;
        enabled_[i] = image_.IsEnabled(i);
        active_[i] = enabled_[i] && kinds_[i] != Kind::Ignore;
    }
}

TScriptRun::~TScriptRun() {
    CloseTextFile();
}

void TScriptRun::CloseTextFile() {
    // Resetting the fields lets this be called repeatedly: StartRun, RunTimeError, NormalEnd and
    // the destructor each call it.
    if (textFile_.file) std::fclose(textFile_.file);
    textFile_.file = nullptr;
    textFile_.path.clear();
}

int64_t TScriptRun::Integer(size_t k) const {
    const std::string& text = Param(k);
    auto v = ParseInt64(text);
    // Blanks, a fraction or an out-of-range number all raise a run-time error quoting the text.
    if (!v) throw ERunTime("'" + text + "' is not a valid integer value");
    return *v;
}

std::string TScriptRun::Localized(size_t k, int ordinal) const {
    std::string text = Param(k);
    // Translation comes before expansion, so variable references in the translated text are still
    // expanded; Param(0) and the ordinal identify the parameter to the host.
    if (vars_.LanguageActive()) text = host_.TranslateParameter(text, Param(0), ordinal);
    return vars_.ExpandText(text);
}

std::string TScriptRun::ResultByReference(size_t k) const {
    const std::string& text = Param(k);
    std::string name = ReferenceName(text);
    // When ReferenceName gives an empty name, the parameter text itself names the result; either
    // way the name is upper-cased.
    return AsciiUpperCase(name.empty() ? text : name);
}

std::string TScriptRun::ResultAsWritten(size_t k) {
    const std::string& name = Param(k);
    // A missing result variable is created empty under the upper-case name before the command
    // writes it; the name is returned as written.
    if (!name.empty() && !vars_.IsDefined(name))
        vars_.SetVariable(AsciiUpperCase(name), "", Origin());
    return name;
}

void TScriptRun::SetResult(std::string_view name, std::string_view value) {
    vars_.SetVariable(name, value, Origin());
}

void TScriptRun::Run(const std::string& packagePath) {
    packagePath_ = packagePath;
    // StartRun must come first: it fills labels_ and the handler tables that the loop reads.
    StartRun();
    CommandLoop();
}

[[gnu::cold]] void TScriptRun::StartRun() {
    host_.Log("    <Variables>");
    loopStack_.clear();
    labels_.clear();
    actionStates_.clear();
    CloseTextFile();
    host_.Log("    </Variables>");

    host_.Log("    <CompileScript>");
    std::vector<std::string> labelNames;
    const TCompileResult compiled = CompileScript(image_, vars_, labelNames, actionStates_);
    // A failed compile is passed to the host's TerminateProcess with the validation exit code.
    if (!compiled.ok()) host_.TerminateProcess(kExitValidationFailed);
    host_.Log("    </CompileScript>");

    // The store is cleared after compiling and before the host sets its initial variables, so the
    // run starts with only what InitializeVariables puts there.
    vars_.Store().Clear();
    host_.InitializeVariables(*this);
    for (size_t i = 0; i < image_.CommandCount(); ++i)
        if (kinds_[i] == Kind::Label) labels_[AsciiUpperCase(GetParameter(image_, i, 1))] = i;
    ResolveHandlers();
    // Starting the pump clock here keeps the first command from pumping at once.
    pumpTime_ = host_.TickCount();
}

void TScriptRun::CommandLoop() {
    for (;;) {
        // The loop ends only here or on an error: ended_ set by Fail or CancelByUser, or pc_ past
        // the last command.
        if (ended_ || pc_ >= image_.CommandCount()) return NormalEnd();
        PumpIfDue();
        host_.RefreshFromVariables(*this);
        try {
            size_t command = 0;
            // A false result means pc_ has moved, so the loop starts over with the end and pump
            // checks.
            if (!ChooseNext(command)) continue;
            if (!enabled_[command]) continue;
            current_ = command;
            host_.BeforeCommand(*this);
            // Exceptions from ChooseNext, BeforeCommand or the handler all end the run in
            // RunTimeError.
            Dispatch(command);
        } catch (const std::exception& e) {
            return RunTimeError(e.what());
        }
    }
}

// Picks the next command; false when a search or the wizard moved the program
// counter and the loop should start over.
bool TScriptRun::ChooseNext(size_t& command) {
    if (branchSearch_ || endSearch_) {
        RunSearch();
        return false;
    }
    if (wizard_.active) return StepWizard(command);
    do {
        // Takes the command at pc_ and moves past it; a command that is not Enabled is passed over
        // while more remain, but the last one is returned anyway and filtered by enabled_ in the
        // loop.
        command = pc_++;
    } while (pc_ < image_.CommandCount() && !Enabled(command));
    return true;
}

// The dispatch of every command is looked up once, before the first command.
[[gnu::cold]] void TScriptRun::ResolveHandlers() {
    const size_t count = image_.CommandCount();
    dispatched_.assign(count, Dispatched::NoOp);
    handlers_.assign(count, nullptr);
    origins_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = image_.CommandNames[i];
        origins_[i] = name + " Action";
        bool plugin = false;
        // Plug-in names match ignoring A-Z case and take precedence over the dispatch table.
        for (const auto& p : image_.PluginCommands) plugin = plugin || SameTextAscii(p, name);
        if (plugin) {
            dispatched_[i] = Dispatched::Plugin;
        } else if (dispatch_.Knows(name)) {  // names outside the table are no-ops
            handlers_[i] = dispatch_.Find(name);
            // A name the table knows but has no handler for raises an error when reached, unlike
            // an unknown name, which is skipped.
            dispatched_[i] = handlers_[i] ? Dispatched::Handled : Dispatched::Unsupported;
        }
    }
}

void TScriptRun::Dispatch(size_t command) {
    switch (dispatched_[command]) {
        case Dispatched::NoOp:
            return;
        case Dispatched::Handled:
            return handlers_[command](*this);
        case Dispatched::Plugin:
            throw ERunTime("Plug-in commands are not supported yet: \"" + CurrentName() + "\"");
        case Dispatched::Unsupported:
            throw ERunTime("The command \"" + CurrentName() + "\" is not supported by this engine");
    }
}

[[gnu::cold]] void TScriptRun::RunTimeError(const std::string& message) {
    // A failed run must not look like a success to whoever started it: the error
    // goes to the setup log (silent runs too) and the run ends with 1603.
    const SourceReference ref = GetSourceReference(image_, current_);
    // The log gets the message folded to one line; the dialog below keeps it as written, with CR
    // separators.
    const std::string line = "Runtime error in setup script: Source File: " + ref.fileName +
                             ", Line Number: " + std::to_string(ref.line) + ", " + OneLine(message);
    host_.Log("    " + line);
    Fail(line);
    // Fail has already ended the run; a silent run skips only the error state and the dialog.
    if (!vars_.Silent()) {
        host_.SetErrorState();
        host_.ShowError(EngineMessage(kMsgRuntimeErrorScript) + "\r\rSource File: " + ref.fileName +
                        "\rLine Number: " + std::to_string(ref.line) + "\r\r" + message);
    }
    CloseTextFile();
    host_.EndOfScript(*this);
}

[[gnu::cold]] void TScriptRun::NormalEnd() {
    host_.Log("    </zeph>");
    host_.Log("    <ExitScript>");
    CloseTextFile();
    host_.EndOfScript(*this);
    host_.Log("    </ExitScript>");
}

void TScriptRun::PumpIfDue() {
    const uint32_t now = host_.TickCount();
    // Unsigned subtraction keeps the elapsed time right across a wraparound of the tick counter.
    if (now - pumpTime_ > kPumpIntervalMs) {
        host_.PumpMessages();
        // The time is read again after pumping, so time spent in the pump does not count toward
        // the next interval.
        pumpTime_ = host_.TickCount();
    }
}

void TScriptRun::StepPump(size_t& stepped) {
    if (++stepped % kScanPumpSteps == 0) host_.PumpMessages();
}

void TScriptRun::ClearFlow() {
    // Called after a jump to a label, so no pending search or wizard step acts on the new
    // position.
    branchSearch_ = endSearch_ = evaluateNext_ = false;
    wizard_.active = false;
}

// Branch search (to the next Else, Else If or End of the block) or end search
// (to the block's End), counting nested If and Wizard Loop blocks.
void TScriptRun::RunSearch() {
    // The flags are cleared first; only an Else If found by a branch search sets evaluateNext_
    // again.
    const bool branch = branchSearch_;
    branchSearch_ = endSearch_ = false;
    int nesting = 0;
    size_t stepped = 0;
    // The search starts at pc_, already past the If or Else that asked for it, so that command is
    // not counted as nesting.
    for (size_t j = pc_; j < image_.CommandCount(); ++j) {
        StepPump(stepped);
        if (!Enabled(j)) continue;
        const Kind kind = kinds_[j];
        // Only If and Wizard Loop open blocks that an End closes; While and Repeat loops are not
        // counted.
        if (kind == Kind::If || kind == Kind::WizardLoop) {
            ++nesting;
        } else if (kind == Kind::End) {
            if (nesting == 0) {
                pc_ = j + 1;
                return;
            }
            --nesting;
        } else if (branch && nesting == 0 && kind == Kind::Else) {
            pc_ = j + 1;
            return;
        } else if (branch && nesting == 0 && kind == Kind::ElseIf) {
            evaluateNext_ = true;
            pc_ = j;
            return;
        }
    }
    // Without a matching End, pc_ runs off the end and the run finishes.
    pc_ = image_.CommandCount();
}

bool TScriptRun::EvaluateCurrentCondition() {
    return EvaluateCondition(vars_, Param(0), Param(1), Param(2), Param(3), Param(4));
}

void TScriptRun::DoIf(bool elseIf) {
    // An Else If reached by running through the previous branch, not by a branch search, acts as
    // Else and skips to the End.
    if (elseIf && !evaluateNext_) return DoElse();
    evaluateNext_ = false;
    if (!EvaluateCurrentCondition()) branchSearch_ = true;
}

void TScriptRun::DoElse() {
    endSearch_ = true;
}

void TScriptRun::FindLoopTarget(std::string_view target, int direction, bool landOnTarget) {
    // Any other target text is treated as Until.
    const Kind wanted = target == "While"    ? Kind::While
                        : target == "Wend"   ? Kind::Wend
                        : target == "Repeat" ? Kind::Repeat
                                             : Kind::Until;
    const long count = static_cast<long>(image_.CommandCount());
    // Counting starts from current_, the command being run, not from pc_.
    long j = static_cast<long>(current_);
    size_t stepped = 0;
    for (;;) {
        j += direction;
        if (j < 0 || j >= count) {  // no target: run off the script's end
            pc_ = image_.CommandCount();
            return;
        }
        StepPump(stepped);
        const size_t at = static_cast<size_t>(j);
        if (!enabled_[at]) continue;
        if (kinds_[at] == wanted) break;
        // A loop opener met going forward, or a closer met going backward, starts a nested loop
        // whose own closer or opener must not be taken as the target.
        const bool entersLoop = direction > 0 ? IsLoopOpener(at) : IsLoopCloser(at);
        if (!entersLoop) continue;
        // Skip the whole loop met on the way, up to its own closer (or opener).
        int depth = 1;
        while (depth > 0) {
            j += direction;
            if (j < 0 || j >= count) {
                pc_ = image_.CommandCount();
                return;
            }
            StepPump(stepped);
            const size_t inner = static_cast<size_t>(j);
            if (!enabled_[inner]) continue;
            if (direction > 0 ? IsLoopOpener(inner) : IsLoopCloser(inner)) ++depth;
            if (direction > 0 ? IsLoopCloser(inner) : IsLoopOpener(inner)) --depth;
        }
    }
    // With landOnTarget the target runs next (Wend returns to its While so the condition is tested
    // again); otherwise execution resumes after it.
    pc_ = static_cast<size_t>(j) + (landOnTarget ? 0 : 1);
}

void TScriptRun::DoWhile() {
    if (EvaluateCurrentCondition()) {
        loopStack_.push_back("While");
    } else {
        // A false While skips past its Wend without pushing a frame.
        FindLoopTarget("Wend", +1, false);
    }
}

void TScriptRun::DoWend() {
    FindLoopTarget("While", -1, true);
    // Pops the frame that While pushed; a true While pushes again, so each pass keeps a single
    // entry.
    if (!loopStack_.empty()) loopStack_.pop_back();
}

void TScriptRun::DoRepeat() {
    loopStack_.push_back("Repeat");
}

void TScriptRun::DoUntil() {
    if (EvaluateCurrentCondition()) {
        if (!loopStack_.empty()) loopStack_.pop_back();
    } else {
        // Resumes after the Repeat, so Repeat does not push again and its frame stays for the next
        // pass.
        FindLoopTarget("Repeat", -1, false);
    }
}

void TScriptRun::DoBreak() {
    // The innermost loop's kind picks the closer to search for; an empty stack is treated as
    // Repeat.
    const bool inWhile = !loopStack_.empty() && loopStack_.back() == "While";
    FindLoopTarget(inWhile ? "Wend" : "Until", +1, false);
    if (!loopStack_.empty()) loopStack_.pop_back();
}

void TScriptRun::DoContinue() {
    const bool inWhile = !loopStack_.empty() && loopStack_.back() == "While";
    FindLoopTarget(inWhile ? "While" : "Repeat", -1, false);
}

void TScriptRun::DoGoToLabel() {
    // Upper-casing matches the keys built in StartRun, so label names ignore A-Z case.
    auto it = labels_.find(AsciiUpperCase(Param(1)));
    if (it == labels_.end()) throw ERunTime("LABEL undefined: " + Param(1));
    pc_ = it->second;
    // pc_ now points at the Label command itself; pending searches and any wizard loop are
    // dropped.
    ClearFlow();
}

void TScriptRun::DoWizardLoop() {
    wizard_.active = true;
    wizard_.direction = +1;
    // The wizard steps from this command, forward to its first dialog, when the next command is
    // chosen.
    wizard_.position = current_;
}

size_t TScriptRun::WizardBlockEnd(size_t from) const {
    // Takes the first enabled End after from without counting nested blocks; gives the command
    // count when there is none.
    for (size_t j = from + 1; j < image_.CommandCount(); ++j)
        if (enabled_[j] && kinds_[j] == Kind::End) return j;
    return image_.CommandCount();
}

// One step of an active wizard loop: runs the next dialog in the current
// direction, or ends the loop at its End or its Wizard Loop command.
bool TScriptRun::StepWizard(size_t& command) {
    const size_t count = image_.CommandCount();
    // Direction 0 follows a Cancel: the loop ends and execution continues at its block's End.
    if (wizard_.direction == 0) {
        wizard_.active = false;
        pc_ = WizardBlockEnd(wizard_.position);
        return false;
    }
    size_t stepped = 0;
    for (;;) {
        const long next = static_cast<long>(wizard_.position) + wizard_.direction;
        if (next < 0 || next >= static_cast<long>(count)) {
            wizard_.active = false;
            pc_ = count;
            return false;
        }
        wizard_.position = static_cast<size_t>(next);
        StepPump(stepped);
        const size_t j = wizard_.position;
        if (!Enabled(j)) continue;
        const Kind kind = kinds_[j];
        // Going forward, the End finishes the wizard; going back, reaching the Wizard Loop command
        // ends it too.
        if (kind == Kind::End && wizard_.direction > 0) {
            wizard_.active = false;
            pc_ = j;  // the block's End is fetched next
            return false;
        }
        if (kind == Kind::WizardLoop && wizard_.direction < 0) {
            wizard_.active = false;
            pc_ = WizardBlockEnd(j);
            return false;
        }
        if (kind != Kind::DisplayDialog) continue;
        current_ = command = j;
        host_.BeforeCommand(*this);
        const int result = host_.DisplayDialog(*this, j);
        // A skipped dialog keeps the direction, so Back passes over it as well.
        if (result == -1) continue;  // display condition not met: passed over
        // Any other result keeps the current direction.
        if (result == kDialogCancel) wizard_.direction = 0;
        if (result == kDialogNext) wizard_.direction = +1;
        if (result == kDialogBack) wizard_.direction = -1;
        // The next fetch steps on to the following dialog while wizard_.active holds.
        return false;  // the dialog has run: choose again
    }
}

void TScriptRun::Fail(const std::string& reason) {
    // Only the first failure reason is kept, folded to one line; later calls still end the run.
    if (outcome_.failure.empty()) outcome_.failure = OneLine(reason);
    ended_ = true;
}

void TScriptRun::CancelByUser(const std::string& reason) {
    if (outcome_.cancel.empty()) outcome_.cancel = OneLine(reason);
    ended_ = true;
}

// A wizard the user cancelled is a cancelled setup, also when the script then
// runs to its end; a restart that the change engine asked for (REBOOTCOMPUTER)
// makes a success 3010.
TExitChoice TScriptRun::Ending() const {
    TRunOutcome outcome = outcome_;
    // A WIZARD variable equal to CANCEL, ignoring A-Z case, counts as a cancel unless a cancel
    // reason is already recorded.
    if (outcome.cancel.empty() && SameTextAscii(vars_.GetVariable(var::WIZARD), "CANCEL"))
        outcome.cancel = "the user cancelled the setup wizard";
    outcome.restartNeeded = TextToBool(vars_.GetVariable(var::REBOOTCOMPUTER));
    return ChooseExitCode(outcome);
}

TExitChoice RunScriptToEnd(const TScriptImage& image, ScriptVariables& vars, TRunHost& host,
                           const TDispatchTable& dispatch, const std::string& packagePath) {
    // The run object is destroyed on return, which closes any text file still open.
    TScriptRun run(image, vars, host, dispatch);
    run.Run(packagePath);
    return run.Ending();
}

int RunScript(const TScriptImage& image, ScriptVariables& vars, TRunHost& host,
              const TDispatchTable& dispatch, const std::string& packagePath) {
    return RunScriptToEnd(image, vars, host, dispatch, packagePath).code;
}

}  // namespace qv
