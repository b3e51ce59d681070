#include "ExitCodes.h"

namespace qv {

TExitChoice ChooseExitCode(const TRunOutcome& o) {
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

std::string ExitLogLine(const TExitChoice& choice) {
    if (choice.reason.empty()) return std::string();
    return "    Exit code " + std::to_string(choice.code) + ": " + choice.reason;
}

}  // namespace qv
