/*
 * Turns the way a setup run ended into a process exit code and a log reason. It also downgrades a
 * started restart when the restart request is refused.
 */
#include "ExitCodes.h"

namespace qv {

namespace {

TExitChoice ChooseAmong(const TRunOutcome& o) {
    // An exit code of 0 from the script gets an empty reason, so ExitLogLine writes no line for
    // it.
    if (o.scriptCode)
        return {*o.scriptCode,
                *o.scriptCode == kExitSuccess ? "" : "set by \"Terminate with Exit Code\""};
    if (!o.failure.empty()) return {kExitFailure, o.failure};
    if (!o.cancel.empty()) return {kExitUserCancel, o.cancel};
    if (o.restartStarted) return {kExitRestartStarted, "the setup started a restart of Windows"};
    if (o.restartNeeded)
        return {kExitRestartNeeded, "a restart of Windows is needed to complete the changes"};
    return {};
}

}  // namespace

TExitChoice ChooseExitCode(const TRunOutcome& o) {
    TExitChoice choice = ChooseAmong(o);
    // Set from restartStarted no matter which rule picked the code. A run that failed after
    // starting a restart gets 1603 with restart still true.
    choice.restart = o.restartStarted;
    return choice;
}

TExitChoice AfterRestartRequest(TExitChoice choice, const std::string& error) {
    // Only 1641 changes: a refused restart turns it into 3010, and every other code, or an empty
    // error, passes through unchanged.
    if (error.empty() || choice.code != kExitRestartStarted) return choice;
    choice.code = kExitRestartNeeded;
    choice.reason =
        "a restart of Windows is needed to complete the setup; Windows refused it: " + error;
    return choice;
}

std::string ExitLogLine(const TExitChoice& choice) {
    if (choice.reason.empty()) return std::string();
    return "    Exit code " + std::to_string(choice.code) + ": " + choice.reason;
}

}  // namespace qv
