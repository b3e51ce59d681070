// A program run on a program worker while the main thread keeps the wizard live
// (the worker wait of the host form), shared by "Run Program", "Run Program As"
// and the light-mode child setup.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ProgramLauncher.h"

namespace qv {

class TScriptRun;
struct TWorkerKind;

// The exit code that a program run reports when the user cancelled and the
// watchdog ended the wait while the program still ran.
inline constexpr int32_t kProgramCancelled = -314;

// Starts the program and returns its exit code; giveUp is asked once a second
// while it waits. It holds copies of its inputs: a worker that the watchdog
// gave up on may still use them after the command returned.
using TProgramRun = std::function<int32_t(win::TGiveUp giveUp)>;

// Runs the program on a worker of the kind (64-bit mode redirection off on both
// threads, the current directory in `folder` meanwhile when it is not empty),
// with the wait's cancellation outcome. Without a host form (no windows) the
// program runs on the calling thread. The exit code; nullopt when a cancel
// with ABORTONERROR ended the run (native changes rolled back).
std::optional<int32_t> RunProgramWorker(TScriptRun& run, const TWorkerKind& kind,
                                        const std::string& folder, const TProgramRun& program);

}  // namespace qv
