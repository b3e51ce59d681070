// The shared progress and cancel variables through which workers report and
// learn of cancellation, and the watchdog's test of a cancelled worker. Plain
// script variables: every read and write goes through the store's lock, so any
// thread may call these.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

class ScriptVariables;

// Text "$ZEPH$": keep text and numbers (only the tick is refreshed); "$IGNORE$":
// leave the text alone. Position -1 leaves the numbers alone.
void PublishProgress(ScriptVariables& vars, uint32_t tick, std::string_view text, int64_t position,
                     int64_t maximum, int64_t minimum);

// A wait pass that sees the cancellation: the last report tick becomes the tick
// the watchdog compares with.
void NoteCancelledPass(ScriptVariables& vars);

// The watchdog's tick: true when the worker reported since the last check (the
// check then starts again from now), false when it stayed silent and must end.
bool WorkerReportedSinceLastCheck(ScriptVariables& vars);

bool IsCancelled(const ScriptVariables& vars);

}  // namespace qv
