/*
 * Workers publish progress into shared script variables, and the watchdog compares two tick
 * variables. PublishProgress stamps ZEPH_LastDelegateTick on each report, and NoteCancelledPass
 * copies it to ZEPH_LastActiveTick. WorkerReportedSinceLastCheck sees a report whenever the two
 * ticks differ, then makes them equal again.
 */
#include "WorkerProgress.h"

#include <string>

#include "ExternalNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

const char* const kOrigin = "PublishProgress";

// A missing or non-integer value counts as 0.
int64_t Number(const ScriptVariables& vars, const char* name) {
    auto v = ParseInt64(vars.GetVariable(name));
    return v ? *v : 0;
}

}  // namespace

void PublishProgress(ScriptVariables& vars, uint32_t tick, std::string_view text, int64_t position,
                     int64_t maximum, int64_t minimum) {
    // The tick is stamped first, even for "$ZEPH$" or "$IGNORE$" calls.
    vars.SetVariable(var::ZEPH_LastDelegateTick, std::to_string(tick), kOrigin);
    std::string newText(text);
    // The placeholder re-reads the current text and numbers, so the writes below store them back
    // unchanged.
    if (text == "$ZEPH$") {
        newText = vars.GetVariable(var::ZEPH_thProgressText);
        position = Number(vars, var::ZEPH_thProgress);
        maximum = Number(vars, var::ZEPH_thMax);
        minimum = Number(vars, var::ZEPH_thMin);
    }
    // Position -1 skips all three numbers, even when a maximum and minimum are given.
    if (position != -1) {
        vars.SetVariable(var::ZEPH_thMax, std::to_string(maximum), kOrigin);
        vars.SetVariable(var::ZEPH_thMin, std::to_string(minimum), kOrigin);
        vars.SetVariable(var::ZEPH_thProgress, std::to_string(position), kOrigin);
    }
    if (text != "$IGNORE$") vars.SetVariable(var::ZEPH_thProgressText, newText, kOrigin);
}

void NoteCancelledPass(ScriptVariables& vars) {
    vars.SetVariable(var::ZEPH_LastActiveTick, vars.GetVariable(var::ZEPH_LastDelegateTick),
                     "Worker Wait");
}

bool WorkerReportedSinceLastCheck(ScriptVariables& vars) {
    const std::string active = vars.GetVariable(var::ZEPH_LastActiveTick);
    const std::string delegate = vars.GetVariable(var::ZEPH_LastDelegateTick);
    // Equal ticks mean there has been no report since the last check or cancelled pass.
    if (active == delegate) return false;
    vars.SetVariable(var::ZEPH_LastActiveTick, delegate, "Watchdog");
    return true;
}

bool IsCancelled(const ScriptVariables& vars) {
    return TextToBool(vars.GetVariable(var::ZEPH_IsCancelled));
}

}  // namespace qv
