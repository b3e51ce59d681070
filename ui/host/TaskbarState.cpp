#include "TaskbarState.h"

#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

TaskbarMode TaskbarModeOf(std::string_view progressMode) {
    if (SameTextAscii(progressMode, "MARQUEE")) return TaskbarMode::Indeterminate;
    if (SameTextAscii(progressMode, "ERROR")) return TaskbarMode::Error;
    if (SameTextAscii(progressMode, "PAUSE")) return TaskbarMode::Paused;
    return TaskbarMode::Normal;
}

void TTaskbarState::SetTaskbarState(bool active, bool error, bool restore, uint64_t window) {
    if (!enabled_) return;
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
            savedMode_ = vars_.GetVariable("PROGRESSMODE");
            overrideActive_ = true;
        }
        vars_.SetVariable("PROGRESSMODE", error ? "ERROR" : "PAUSE", origin);
    } else {
        vars_.SetVariable("PROGRESSMODE", savedMode_, origin);
        overrideActive_ = false;
    }
    list_.SetProgressState(window, TaskbarModeOf(vars_.GetVariable("PROGRESSMODE")));
}

void TTaskbarState::SetTaskbarOverlay(bool on, bool restore, uint64_t window) {
    if (!enabled_) return;
    if (restore)
        on = lastOverlay_;
    else
        lastOverlay_ = on;
    list_.SetOverlayIcon(window, on, vars_.GetVariable("TITLE"));
}

}  // namespace qv
