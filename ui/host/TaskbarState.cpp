/*
 * Maps the PROGRESSMODE script variable to taskbar modes and drives the taskbar list from it.
 * SetTaskbarState overrides PROGRESSMODE with ERROR or PAUSE while a prompt is active and writes
 * the saved value back when the prompt ends. ShowProgress reads the variable to pick the mode and
 * value. The last arguments are remembered so that a restore call repeats them.
 */
#include "TaskbarState.h"

#include "ExternalNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

TaskbarMode TaskbarModeOf(std::string_view progressMode) {
    // Matching ignores ASCII case, so "pause" also gives Paused.
    if (SameTextAscii(progressMode, "MARQUEE")) return TaskbarMode::Indeterminate;
    if (SameTextAscii(progressMode, "ERROR")) return TaskbarMode::Error;
    if (SameTextAscii(progressMode, "PAUSE")) return TaskbarMode::Paused;
    return TaskbarMode::Normal;
}

void TTaskbarState::SetTaskbarState(bool active, bool error, bool restore, uint64_t window) {
    if (!enabled_) return;
    // A restore replays the last given pair instead of recording the one passed.
    if (restore) {
        active = lastActive_;
        error = lastError_;
    } else {
        lastActive_ = active;
        lastError_ = error;
    }
    const char* origin = "SetTaskbarState";
    if (active) {
        // Nested activations keep the mode saved by the first.
        if (!overrideActive_) {
            savedMode_ = vars_.GetVariable(var::PROGRESSMODE);
            overrideActive_ = true;
        }
        vars_.SetVariable(var::PROGRESSMODE, error ? "ERROR" : "PAUSE", origin);
    } else {
        // Deactivation writes back the mode saved at the first activation and ends the override,
        // so the next activation saves again.
        vars_.SetVariable(var::PROGRESSMODE, savedMode_, origin);
        overrideActive_ = false;
    }
    list_.SetProgressState(window, TaskbarModeOf(vars_.GetVariable(var::PROGRESSMODE)));
}

void TTaskbarState::ShowProgress(uint64_t window, int64_t position, int64_t maximum) {
    if (!enabled_) return;
    const TaskbarMode mode = TaskbarModeOf(vars_.GetVariable(var::PROGRESSMODE));
    // Indeterminate only sets that mode; any other mode first sets Normal so that a value can
    // show.
    if (mode != TaskbarMode::Indeterminate) {
        list_.SetProgressState(window, TaskbarMode::Normal);
        // With CUSTOM_TASKBAR_PROGRESS_ENABLED set to "TRUE" in any case, the script's percent and
        // max replace the given position and maximum.
        if (SameTextAscii(vars_.GetVariable(var::CUSTOM_TASKBAR_PROGRESS_ENABLED), "TRUE")) {
            // Values that are not integers leave the taskbar as it is.
            const auto done = ParseInt64(vars_.GetVariable(var::CUSTOM_TASKBAR_PROGRESS_PERCENT));
            const auto total = ParseInt64(vars_.GetVariable(var::CUSTOM_TASKBAR_PROGRESS_MAX));
            if (done && total)
                list_.SetProgressValue(window, static_cast<uint64_t>(*done),
                                       static_cast<uint64_t>(*total));
        } else {
            list_.SetProgressValue(window, static_cast<uint64_t>(position),
                                   static_cast<uint64_t>(maximum));
        }
    } else {
        list_.SetProgressState(window, TaskbarMode::Indeterminate);
    }
    // Set again after the value so that Error or Paused is what remains: PROGRESSMODE "PAUSE"
    // gives Normal, then the value, then Paused.
    if (mode == TaskbarMode::Error || mode == TaskbarMode::Paused)
        list_.SetProgressState(window, mode);
}

void TTaskbarState::SetTaskbarOverlay(bool on, bool restore, uint64_t window) {
    if (!enabled_) return;
    if (restore)
        on = lastOverlay_;
    else
        lastOverlay_ = on;
    // The overlay's description is read from TITLE at each call.
    list_.SetOverlayIcon(window, on, vars_.GetVariable(var::TITLE));
}

}  // namespace qv
