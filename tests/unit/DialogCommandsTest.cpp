// "Display Dialog" and "Hide Dialog" through the interpreter, over a window side
// that records what the dialog host was asked to do.
#include <gtest/gtest.h>

#include "DialogCommands.h"
#include "RunFixture.h"

namespace qv::test {
namespace {

// Each call to the window side is recorded as a text such as "prepare 1", whose key is the
// command's index in the script; ShowDialog plays back the queued outcomes.
class FakeWindows : public TDialogWindows {
  public:
    std::vector<std::string> calls;
    std::deque<TDialogOutcome> outcomes;  // what ShowDialog returns, in order
    const ScriptVariables* vars = nullptr;

    void PrepareDialog(const std::string& key) override { calls.push_back("prepare " + key); }
    void ReleaseDialog(const std::string& key) override { calls.push_back("release " + key); }
    TDialogOutcome ShowDialog(const std::string& key, bool modal) override {
        calls.push_back((modal ? "modal " : "modeless ") + key);
        // A silent run answers Next without taking an outcome from the queue; vars is set by the
        // fixture's constructor before any run.
        if (vars->Silent()) return {kDialogNext, ""};
        // Once the queue is empty every further show ends with Next.
        if (outcomes.empty()) return {kDialogNext, ""};
        TDialogOutcome o = outcomes.front();
        outcomes.pop_front();
        return o;
    }
    void HideDialog(const std::string& name) override { calls.push_back("hide " + name); }
    void FreezeDrawing(const std::string& key, bool frozen) override {
        calls.push_back((frozen ? "freeze " : "thaw ") + key);
    }
    // The handle the commands pass on is kept so tests can compare it with WINDOWHANDLE; the start
    // value 99 is overwritten by any call.
    void SetDialogWindow(uint64_t handle) override { window = handle; }
    uint64_t window = 99;
};

class DialogHost : public RecordingHost {
  public:
    explicit DialogHost(FakeWindows& w) : commands(w) {}
    int DisplayDialog(TScriptRun& run, size_t command) override {
        // Whether the run is inside a Wizard Loop is passed on; the wizard test shows that this
        // makes every dialog modal whatever its wait parameter says.
        return commands.Display(run, command, run.InWizardLoop());
    }
    void HideDialog(TScriptRun& run) override { commands.Hide(run); }
    TDialogCommands commands;
};

struct DialogFixture {
    TVariableManager store;
    ScriptVariables vars{store};
    // windows is declared before host, which holds a reference to it, and vars before windows,
    // whose vars pointer the constructor points at it.
    FakeWindows windows;
    DialogHost host{windows};
    TDispatchTable dispatch;

    DialogFixture() {
        windows.vars = &vars;
        RegisterDataCommands(dispatch);
        RegisterDialogCommands(dispatch);
    }
    void Run(const std::vector<FixtureCommand>& commands) {
        const TScriptImage image = RoundTrip(MakeImage(commands));
        RunScript(image, vars, host, dispatch, "");
        // The streamed message is evaluated only when the assertion fails, that is when errors has
        // at least one entry.
        ASSERT_TRUE(host.errors.empty()) << host.errors[0];
    }
    std::string Get(const std::string& name) const { return vars.GetVariable(name); }
};

// The six parameters go in this order, with the fifth fixed to "TRUE".
FixtureCommand Dialog(std::string name, std::string result, std::string wait,
                      std::string skipVar = "", std::string skipValue = "") {
    return Cmd("Display Dialog", {std::move(name), std::move(result), std::move(wait),
                                  std::move(skipVar), "TRUE", std::move(skipValue)});
}

TEST(DisplayDialog, ResultsAndWindowHandleByHowTheDialogEnded) {
    // A modal dialog writes its outcome name into the result variable, a custom outcome naming its
    // control upper-cased, and sets WINDOWHANDLE to 0; a modeless one writes NOTMODAL and takes
    // the number ShowDialog returns, 4242 here, as the handle.
    const struct {
        const char* name;
        std::string wait;
        TDialogOutcome outcome;
        const char* result;
        const char* handle;
    } cases[] = {
        {"next", "TRUE", {kDialogNext, ""}, "NEXT", "0"},
        {"back", "TRUE", {kDialogBack, ""}, "BACK", "0"},
        {"cancel", "TRUE", {kDialogCancel, ""}, "CANCEL", "0"},
        {"custom result names the control", "TRUE", {kDialogCustom, "Custom1"}, "CUSTOM1", "0"},
        {"modeless gives its window", "FALSE", {4242, ""}, "NOTMODAL", "4242"},
    };
    for (const auto& c : cases) {
        DialogFixture f;
        f.windows.outcomes = {c.outcome};
        // WINDOWHANDLE is preset to x to show that Display writes it; Set is command 0, so the
        // dialog's key is 1.
        f.Run({Set("WINDOWHANDLE", "x"), Dialog("page", "Result", c.wait)});
        EXPECT_EQ(f.Get("RESULT"), c.result) << c.name;
        EXPECT_EQ(f.Get("WINDOWHANDLE"), c.handle) << c.name;
        // The same handle reaches the window side through SetDialogWindow, replacing its start
        // value 99.
        EXPECT_EQ(f.windows.window, std::stoull(c.handle)) << c.name;
        // Drawing stays frozen while the dialog is prepared, and only then.
        EXPECT_EQ(std::vector<std::string>(f.windows.calls.begin(), f.windows.calls.begin() + 3),
                  (std::vector<std::string>{"freeze 1", "prepare 1", "thaw 1"}))
            << c.name;
    }
}

TEST(DisplayDialog, SkipVariableComparedWithTheSkipValue) {
    // A dialog is skipped when the skip variable equals the skip value without regard to case,
    // with -1 counting as TRUE and an empty value as FALSE; the name may be bare or
    // dollar-wrapped, and a skipped dialog leaves the result untouched and makes no window call.
    const struct {
        const char* value;      // of the skip variable
        const char* skipVar;    // as written in the command
        const char* skipValue;  // parameter 6
        bool shown;
    } cases[] = {
        {"TRUE", "SKIPV", "TRUE", false},   {"-1", "SKIPV", "TRUE", false},
        {"true", "$SKIPV$", "TRUE", false}, {"FALSE", "SKIPV", "TRUE", true},
        {"", "SKIPV", "FALSE", false},      {"TRUE", "SKIPV", "FALSE", true},
    };
    for (const auto& c : cases) {
        DialogFixture f;
        f.Run({Set("SKIPV", c.value), Set("R", "untouched"),
               Dialog("page", "R", "TRUE", c.skipVar, c.skipValue)});
        EXPECT_EQ(f.Get("R"), c.shown ? "NEXT" : "untouched") << c.value << " " << c.skipVar;
        EXPECT_EQ(f.windows.calls.empty(), !c.shown) << c.value << " " << c.skipVar;
    }
}

TEST(DisplayDialog, ReleasesTheDialogShownBeforeAndHideDialogClearsTheHandle) {
    DialogFixture f;
    f.windows.outcomes = {{kDialogNext, ""}, {777, ""}};
    // The commands sit at indexes 0 to 4, which are the keys in the calls expected below.
    f.Run({Dialog("one", "R", "TRUE"), Dialog("two", "R", "FALSE"), Cmd("Hide Dialog"),
           Set("AFTERHIDE", "$WINDOWHANDLE$"), Dialog("three", "R", "TRUE")});
    // A modal dialog is released before the next display; a modeless one only
    // after Hide Dialog made it the dialog to release.
    EXPECT_EQ(f.windows.calls, (std::vector<std::string>{
                                   "freeze 0", "prepare 0", "thaw 0", "modal 0", "release 0",
                                   "freeze 1", "prepare 1", "thaw 1", "modeless 1", "hide temp",
                                   "release 1", "freeze 4", "prepare 4", "thaw 4", "modal 4"}));
    // Hide Dialog set WINDOWHANDLE back to 0 before the Set read it.
    EXPECT_EQ(f.Get("AFTERHIDE"), "0");
}

TEST(DisplayDialog, SilentRunAnswersWithoutAWindow) {
    DialogFixture f;
    f.vars.SetSilent(true);
    // No outcomes are queued, yet the modal dialog answers NEXT, the modeless one NOTMODAL, and
    // the handle is 0 after each.
    f.Run({Dialog("one", "R1", "TRUE"), Set("H1", "$WINDOWHANDLE$"), Dialog("two", "R2", "FALSE")});
    EXPECT_EQ(f.Get("R1"), "NEXT");
    EXPECT_EQ(f.Get("R2"), "NOTMODAL");
    EXPECT_EQ(f.Get("H1"), "0");
    EXPECT_EQ(f.Get("WINDOWHANDLE"), "0");
}

TEST(DisplayDialog, WizardLoopShowsEveryDialogModallyAndSteersByTheResult) {
    DialogFixture f;
    // Next at dialog 2 moves to 3, Back at 3 returns to 2, Next moves on again, and Cancel at 3
    // ends the loop, so four outcomes give four shows.
    f.windows.outcomes = {
        {kDialogNext, ""}, {kDialogBack, ""}, {kDialogNext, ""}, {kDialogCancel, ""}};
    f.Run({Set("WIZARD", ""), Cmd("Wizard Loop"), Dialog("one", "WIZARD", "FALSE"),
           Dialog("two", "WIZARD", "FALSE"), Cmd("End")});
    std::vector<std::string> shows;
    for (const std::string& c : f.windows.calls)
        if (c.rfind("modal", 0) == 0 || c.rfind("modeless", 0) == 0) shows.push_back(c);
    EXPECT_EQ(shows, (std::vector<std::string>{"modal 2", "modal 3", "modal 2", "modal 3"}));
    EXPECT_EQ(f.Get("WIZARD"), "CANCEL");
}

}  // namespace
}  // namespace qv::test
