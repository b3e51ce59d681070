// The taskbar button's progress state around message boxes and other prompts:
// paused or error while they are open, the script's own PROGRESSMODE after.
// The taskbar list itself sits behind TTaskbarList (the system's object in the
// engine; under Wine it is a stub that shows nothing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class ScriptVariables;

enum class TaskbarMode { Normal, Indeterminate, Error, Paused };

// "MARQUEE" indeterminate, "ERROR", "PAUSE", anything else normal.
TaskbarMode TaskbarModeOf(std::string_view progressMode);

class TTaskbarList {
  public:
    virtual ~TTaskbarList() = default;
    // False when the list is absent or the call failed (the caller ignores it).
    virtual bool SetProgressState(uint64_t window, TaskbarMode mode) = 0;
    // Adds the About button (identifier 0, closing the thumbnail when clicked) to
    // the thumbnail toolbar of the window's taskbar button; false when the list
    // is absent or the button could not be added (the caller tries again later).
    virtual bool AddThumbnailButton(uint64_t /*window*/, const std::wstring& /*tooltip*/) {
        return false;
    }
    // Shows the overlay icon on the window's taskbar button with its accessible
    // description, or removes it (on false).
    virtual bool SetOverlayIcon(uint64_t /*window*/, bool /*on*/,
                                const std::string& /*description*/) {
        return false;
    }
};

class TTaskbarState {
  public:
    // windows7OrLater false: every call does nothing, as on older systems.
    TTaskbarState(ScriptVariables& vars, TTaskbarList& list, bool windows7OrLater)
        : vars_(vars), list_(list), enabled_(windows7OrLater) {}

    void SetTaskbarState(bool active, bool error, bool restore, uint64_t window);
    // The overlay icon (description TITLE) on or off; restore re-applies the
    // last state given.
    void SetTaskbarOverlay(bool on, bool restore, uint64_t window);
    bool Enabled() const { return enabled_; }
    bool LastOverlay() const { return lastOverlay_; }
    // The last pair given was an active one (a restore re-applies it).
    bool LastActive() const { return lastActive_; }

  private:
    ScriptVariables& vars_;
    TTaskbarList& list_;
    bool enabled_;
    bool overrideActive_ = false;
    std::string savedMode_;
    bool lastActive_ = false, lastError_ = false;
    bool lastOverlay_ = false;
};

}  // namespace qv
