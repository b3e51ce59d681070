// The process exit codes of a setup run, and the one place that chooses among them.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The codes that deployment tools read (the Windows Installer conventions).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUserCancel = 1602;      // the user cancelled the setup
inline constexpr int kExitFailure = 1603;         // the setup failed
inline constexpr int kExitRestartStarted = 1641;  // success; the setup started a restart
inline constexpr int kExitRestartNeeded = 3010;   // success; a restart completes the changes

// How a script run ended, as the run saw it.
struct TRunOutcome {
    std::optional<int> scriptCode;  // "Terminate with Exit Code"
    std::string failure;            // why the run failed; empty when it did not
    std::string cancel;             // why the run counts as cancelled by the user
    bool restartStarted = false;
    bool restartNeeded = false;
};

// The exit code and the log line that says why the run ended with it (empty
// for a plain success).
struct TExitChoice {
    int code = kExitSuccess;
    std::string reason;
    bool restart = false;  // the run ended with a restart of Windows to ask for
};

// The script's own code wins; then failure, cancel, a restart started, a
// restart needed, success, in that order.
TExitChoice ChooseExitCode(const TRunOutcome& outcome);

// The choice once the restart was asked for: refused (error not empty), the
// run's success becomes a restart still needed, and the log says why.
TExitChoice AfterRestartRequest(TExitChoice choice, const std::string& error);

// The line the setup log ends with for a choice: "    Exit code <n>: <reason>".
std::string ExitLogLine(const TExitChoice& choice);

}  // namespace qv
