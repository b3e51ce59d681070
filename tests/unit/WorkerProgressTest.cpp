// The shared progress variables, the watchdog's test and the taskbar state.
#include <gtest/gtest.h>

#include "ScriptVariables.h"
#include "TaskbarState.h"
#include "VariableManager.h"
#include "WorkerProgress.h"

namespace qv {
namespace {

struct Vars {
    TVariableManager store;
    ScriptVariables vars{store};
    // Both tick variables start at 1000, so a later tick value shows which call wrote it.
    Vars() {
        for (const char* tick : {"ZEPH_LastDelegateTick", "ZEPH_LastActiveTick"})
            vars.SetVariable(tick, "1000", "test");
    }
    // Joins the progress text, position, maximum, minimum and delegate tick, each followed by a
    // bar.
    std::string Snapshot() const {
        std::string s;
        for (const char* n : {"ZEPH_thProgressText", "ZEPH_thProgress", "ZEPH_thMax", "ZEPH_thMin",
                              "ZEPH_LastDelegateTick"})
            s += vars.GetVariable(n) + "|";
        return s;
    }
};

TEST(PublishProgress, ReservedTextsAndPositionMinusOne) {
    const struct {
        const char* text;
        int64_t position;
        const char* after;
    } cases[] = {
        {"Copying", 40, "Copying|40|200|10|2000|"}, {"$IGNORE$", 40, "start|40|200|10|2000|"},
        {"Copying", -1, "Copying|5|100|0|2000|"},   {"$IGNORE$", -1, "start|5|100|0|2000|"},
        {"$ZEPH$", 77, "start|5|100|0|2000|"},
    };
    for (const auto& c : cases) {
        Vars v;
        PublishProgress(v.vars, 1500, "start", 5, 100, 0);
        // The second report always stamps tick 2000. $IGNORE$ keeps the old text, position -1
        // keeps position, maximum and minimum, and $ZEPH$ changes nothing but the tick, even with
        // position 77.
        PublishProgress(v.vars, 2000, c.text, c.position, 200, 10);
        EXPECT_EQ(v.Snapshot(), c.after) << c.text << " " << c.position;
    }
}

TEST(Watchdog, KillsOnlyAWorkerThatStayedSilentForAWholeInterval) {
    Vars v;
    // Cancelled: the wait copies the report tick on every pass.
    NoteCancelledPass(v.vars);
    // The cancelled pass copied the report tick, so there is no new report.
    EXPECT_FALSE(WorkerReportedSinceLastCheck(v.vars));
    // A report after the last pass keeps it alive for another interval...
    PublishProgress(v.vars, 1200, "$IGNORE$", -1, 0, 0);
    // Tick 1200 is newer than the 1000 the cancelled pass copied; this check takes 1200 as its
    // reference, so the next check, with no report in between, is false.
    EXPECT_TRUE(WorkerReportedSinceLastCheck(v.vars));
    // ...and silence until the next tick ends it.
    EXPECT_FALSE(WorkerReportedSinceLastCheck(v.vars));
}

class RecordingTaskbar : public TTaskbarList {
  public:
    std::vector<TaskbarMode> modes;
    std::vector<std::string> overlays;  // "on TITLE" or "off"
    // Records each call, checks that it received the window the test passed, and returns false, so
    // the tests also show that a failing taskbar call is ignored.
    bool SetProgressState(uint64_t window, TaskbarMode mode) override {
        EXPECT_EQ(window, 42u);
        modes.push_back(mode);
        return false;  // as a failing call: ignored
    }
    bool SetOverlayIcon(uint64_t window, bool on, const std::string& description) override {
        EXPECT_EQ(window, 42u);
        overlays.push_back(on ? "on " + description : "off");
        return false;
    }
};

TEST(TaskbarState, PromptsPauseOrFailAndTheScriptsModeComesBack) {
    Vars v;
    RecordingTaskbar list;
    TTaskbarState taskbar(v.vars, list, true);
    v.vars.SetVariable("PROGRESSMODE", "MARQUEE", "test");
    // A prompt sets PAUSE and saves MARQUEE. A nested call with the second flag sets ERROR but
    // keeps that first saved mode. Clearing both flags restores MARQUEE, which the taskbar shows
    // as Indeterminate.
    taskbar.SetTaskbarState(true, false, false, 42);
    EXPECT_EQ(v.vars.GetVariable("PROGRESSMODE"), "PAUSE");
    taskbar.SetTaskbarState(true, true, false, 42);  // nested: the first saved mode stays
    EXPECT_EQ(v.vars.GetVariable("PROGRESSMODE"), "ERROR");
    taskbar.SetTaskbarState(false, false, false, 42);
    EXPECT_EQ(v.vars.GetVariable("PROGRESSMODE"), "MARQUEE");
    taskbar.SetTaskbarState(true, false, false, 42);
    taskbar.SetTaskbarState(false, false, false, 42);
    // The third flag repeats the previous call's pair, here both false, so MARQUEE and
    // Indeterminate come again.
    taskbar.SetTaskbarState(false, false, true, 42);  // restore: the last pair again
    EXPECT_EQ(v.vars.GetVariable("PROGRESSMODE"), "MARQUEE");
    EXPECT_EQ(list.modes,
              (std::vector<TaskbarMode>{TaskbarMode::Paused, TaskbarMode::Error,
                                        TaskbarMode::Indeterminate, TaskbarMode::Paused,
                                        TaskbarMode::Indeterminate, TaskbarMode::Indeterminate}));
}

TEST(TaskbarState, OlderWindowsLeavesTheModeAlone) {
    Vars v;
    RecordingTaskbar list;
    // With false here, neither PROGRESSMODE nor the taskbar is touched.
    TTaskbarState taskbar(v.vars, list, false);
    v.vars.SetVariable("PROGRESSMODE", "NORMAL", "test");
    taskbar.SetTaskbarState(true, true, false, 42);
    EXPECT_EQ(v.vars.GetVariable("PROGRESSMODE"), "NORMAL");
    EXPECT_TRUE(list.modes.empty());
}

TEST(TaskbarState, OverlayCarriesTheTitleAndRestoreReappliesTheLastState) {
    Vars v;
    RecordingTaskbar list;
    TTaskbarState taskbar(v.vars, list, true);
    v.vars.SetVariable("TITLE", "Product", "test");
    // Turning the overlay on uses the TITLE variable as its description. A restore call reapplies
    // the last on or off state whatever the first argument says.
    taskbar.SetTaskbarOverlay(true, false, 42);
    taskbar.SetTaskbarOverlay(false, true, 42);  // restore: on again, whatever is passed
    taskbar.SetTaskbarOverlay(false, false, 42);
    taskbar.SetTaskbarOverlay(true, true, 42);  // restore: off
    EXPECT_EQ(list.overlays, (std::vector<std::string>{"on Product", "on Product", "off", "off"}));
    TTaskbarState older(v.vars, list, false);
    // Built with false, this object makes no overlay call.
    older.SetTaskbarOverlay(true, false, 42);
    EXPECT_EQ(list.overlays.size(), 4u) << "no overlay before Windows 7";
}

}  // namespace
}  // namespace qv
