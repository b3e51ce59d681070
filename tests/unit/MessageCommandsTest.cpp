// "MessageBox", "MessageBalloon" and "System Tray": the tables of box kinds,
// answers and tray actions, and the commands through the interpreter over a
// window side that records what it was asked to do.
#include <gtest/gtest.h>

#include "MessageCommands.h"
#include "RunFixture.h"

namespace qv::test {
namespace {

// Each case pairs an icon code and a button code with the expected flag word, which is the icon's
// value plus the buttons' value. An unknown icon adds nothing and unknown buttons add nothing, so
// {2, 9} gives 48 alone and {-1, -1} gives 0.
TEST(MessageBoxTable, KindsGiveTheSystemFlags) {
    struct Case {
        int64_t icon, buttons;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 1, 64},      // information, OK
        {1, 4, 32 + 4},  // question, Yes/No
        {2, 2, 48 + 1},  // warning, OK/Cancel: the restart question
        {3, 1, 16},      // error, OK
        {3, 0, 16 + 2},  // error, Abort/Retry/Ignore
        {0, 3, 64 + 5},  // Retry/Cancel
        {1, 5, 32 + 3},  // Yes/No/Cancel
        {7, 1, 0},       // unknown icon: none
        {2, 9, 48},      // unknown buttons: OK alone
        {-1, -1, 0},
    };
    // The streamed codes name the failing case, since all cases share one test.
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxFlags(c.icon, c.buttons), c.flags) << c.icon << "/" << c.buttons;
}

TEST(MessageBoxTable, AnswersAndTheDeclinedAnswerOfEachKind) {
    const char* const words[] = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
    // Answer codes 0 to 7 map onto the words by index, and code 0 gives the empty word; codes
    // outside that range, above or below, also give the empty word.
    for (int a = 0; a < 8; ++a) EXPECT_EQ(AnswerWord(a), words[a]) << a;
    EXPECT_EQ(AnswerWord(8), "");
    EXPECT_EQ(AnswerWord(-1), "");
    // By button code: what a box answers that nobody can answer.
    const char* const declined[] = {"ABORT", "OK", "CANCEL", "CANCEL", "NO", "CANCEL"};
    // DeclinedAnswer is checked through AnswerWord, so the test pins the word rather than the
    // code. Button code 0 declines with ABORT, 4 with NO, and an unknown code such as 42 falls
    // back to OK.
    for (int b = 0; b < 6; ++b) EXPECT_EQ(AnswerWord(DeclinedAnswer(b)), declined[b]) << b;
    EXPECT_EQ(AnswerWord(DeclinedAnswer(42)), "OK");
}

TEST(BalloonTable, TimeIsHeldToTenToThirtySeconds) {
    const std::pair<int64_t, uint32_t> cases[] = {{5, 10000},  {10, 10000}, {17, 17000},
                                                  {30, 30000}, {60, 30000}, {-3, 10000},
                                                  {INT64_MAX, 30000}};
    // Seconds become milliseconds held within 10000 to 30000: 17 gives 17000, 5 and -3 rise to
    // 10000, and 60 falls to 30000. The INT64_MAX case must also give 30000, which a multiply by
    // 1000 done before the clamp would overflow.
    for (const auto& [seconds, ms] : cases) EXPECT_EQ(BalloonTimeout(seconds), ms) << seconds;
    // Icon codes 0, 1 and 2 pick Information, Warning and Error; an unknown code such as 5 falls
    // back to Information.
    EXPECT_EQ(BalloonIconOf(0), TBalloonIcon::Information);
    EXPECT_EQ(BalloonIconOf(1), TBalloonIcon::Warning);
    EXPECT_EQ(BalloonIconOf(2), TBalloonIcon::Error);
    EXPECT_EQ(BalloonIconOf(5), TBalloonIcon::Information);
}

// Each of the four parameters sets its own bit, and all four together give 15. Only the exact text
// TRUE counts, so lower case, mixed case, -1 and a leading blank all give 0.
TEST(TrayTable, OnlyTrueAsStoredActs) {
    EXPECT_EQ(TrayActions("TRUE", "", "", ""), kTrayMinimize);
    EXPECT_EQ(TrayActions("", "TRUE", "", "TRUE"), kTrayShowIcon | kTrayRemoveIcon);
    EXPECT_EQ(TrayActions("true", "True", "-1", " TRUE"), 0);
    EXPECT_EQ(TrayActions("TRUE", "TRUE", "TRUE", "TRUE"), 15);
}

// Window side that records each call as one text line in calls, in the order made, so a test can
// compare the whole sequence at once.
class FakeWindows : public TMessageWindows {
  public:
    std::vector<std::string> calls;
    // Returned from every ShowMessageBox; a test sets 0 to model a box that could not be shown.
    int answer = 1;

    int ShowMessageBox(const std::string& caption, const std::string& text,
                       uint32_t flags) override {
        calls.push_back("box " + caption + "|" + text + "|" + std::to_string(flags));
        return answer;
    }
    void SetTaskbarState(bool active, bool error) override {
        // Recorded as off when inactive, otherwise as error or paused by the error flag.
        calls.push_back(std::string("taskbar ") + (active ? (error ? "error" : "paused") : "off"));
    }
    void ShowBalloon(const std::string& title, const std::string& text, TBalloonIcon icon,
                     uint32_t timeoutMs) override {
        calls.push_back("balloon " + title + "|" + text + "|" +
                        std::to_string(static_cast<int>(icon)) + "|" + std::to_string(timeoutMs));
    }
    void ShowTrayIcon() override { calls.push_back("icon on"); }
    void HideTrayIcon() override { calls.push_back("icon off"); }
    void MinimizeToTray() override { calls.push_back("minimize"); }
    void RestoreFromTray() override { calls.push_back("restore"); }
};

// Host that hands the commands the fake window side and marks each translated text with its
// ordinal in brackets, so a test can see which parameter went through translation.
class MessageHost : public RecordingHost {
  public:
    explicit MessageHost(FakeWindows& w) : windows(w) {}
    TMessageWindows* MessageWindows() override { return &windows; }
    std::string TranslateParameter(std::string_view text, std::string_view,
                                   int ordinal) override {
        return "[" + std::to_string(ordinal) + "]" + std::string(text);
    }
    FakeWindows& windows;
};

struct MessageFixture {
    TVariableManager store;
    // Members are built in declaration order, so store and windows exist before vars and host take
    // references to them; reordering the members would bind those references to objects not yet
    // constructed.
    ScriptVariables vars{store};
    FakeWindows windows;
    MessageHost host{windows};
    TDispatchTable dispatch;

    // Data commands are registered along with the message commands so scripts can use Set Variable
    // before a box.
    MessageFixture() {
        RegisterDataCommands(dispatch);
        RegisterMessageCommands(dispatch);
    }
    void Run(const std::vector<FixtureCommand>& commands) {
        const TScriptImage image = RoundTrip(MakeImage(commands));
        RunScript(image, vars, host, dispatch, "");
    }
    std::string Get(const std::string& name) const { return vars.GetVariable(name); }
};

// Builds a MessageBox command with a fixed caption and text; the caption references TITLE so
// expansion can be checked. The three arguments are the icon code, the button code and the result
// variable name.
FixtureCommand Box(const std::string& icon, const std::string& buttons, const std::string& result) {
    return Cmd("MessageBox", {"$TITLE$ Setup", "Restart now?", icon, buttons, result});
}

// Icon 2 with buttons 2 gives flags 48 + 1 = 49, and the box is bracketed by a paused taskbar
// before it and off after it. Answers 1 and 2 are stored as OK and CANCEL.
TEST(MessageBoxCommand, TheRestartQuestionStoresTheAnswerWord) {
    const std::pair<int, const char*> answers[] = {{1, "OK"}, {2, "CANCEL"}};
    for (const auto& [answer, word] : answers) {
        MessageFixture f;
        f.windows.answer = answer;
        f.Run({Cmd("Set Variable", {"TITLE", "Demo"}), Box("2", "2", "REBOOTNOW")});
        EXPECT_EQ(f.Get("REBOOTNOW"), word);
        const std::vector<std::string> calls = {"taskbar paused", "box Demo Setup|Restart now?|49",
                                                "taskbar off"};
        EXPECT_EQ(f.windows.calls, calls);
        EXPECT_TRUE(f.host.errors.empty());
    }
}

// With the error icon 3, buttons 1 set the taskbar to error while buttons 2 leave it paused, so
// the error state depends on both codes.
TEST(MessageBoxCommand, ErrorStateOnlyForTheErrorBoxWithOkAlone) {
    for (const auto& [buttons, state] : {std::pair{"1", "taskbar error"}, {"2", "taskbar paused"}}) {
        MessageFixture f;
        f.Run({Box("3", buttons, "")});
        ASSERT_FALSE(f.windows.calls.empty());
        EXPECT_EQ(f.windows.calls[0], state) << buttons;
    }
}

// A new result variable is stored under its upper-case name, and reading it by the lower-case name
// still gives YES, the word of answer 6.
TEST(MessageBoxCommand, NewResultVariableIsCreatedInUpperCase) {
    MessageFixture f;
    f.windows.answer = 6;
    f.Run({Box("1", "4", "answer")});
    EXPECT_TRUE(f.store.Exists("ANSWER"));
    EXPECT_EQ(f.Get("answer"), "YES");
}

// A silent run shows no window and no taskbar state, and it overwrites the preset OK with the
// declined answer of the buttons: 2 gives CANCEL, 4 NO, 0 ABORT and 1 OK.
TEST(MessageBoxCommand, SilentRunStoresTheDeclinedAnswerWithoutAWindow) {
    struct Case {
        const char* buttons;
        const char* word;
    };
    const Case cases[] = {{"2", "CANCEL"}, {"4", "NO"}, {"0", "ABORT"}, {"1", "OK"}};
    for (const Case& c : cases) {
        MessageFixture f;
        f.vars.SetSilent(true);
        f.Run({Cmd("Set Variable", {"REBOOTNOW", "OK"}), Box("2", c.buttons, "REBOOTNOW")});
        EXPECT_EQ(f.Get("REBOOTNOW"), c.word) << c.buttons;
        EXPECT_TRUE(f.windows.calls.empty());
    }
}

// The variable named in the override list keeps its given OK, instead of CANCEL, the declined
// answer of buttons 2.
TEST(MessageBoxCommand, SilentAnswerGivenOnTheCommandLineStands) {
    MessageFixture f;
    f.vars.SetSilent(true);
    f.vars.SetOverrideList({"REBOOTNOW", "OK"});
    f.Run({Box("2", "2", "REBOOTNOW")});
    EXPECT_EQ(f.Get("REBOOTNOW"), "OK");
}

// Answer 0 from the window is treated as a decline, so buttons 5 store CANCEL.
TEST(MessageBoxCommand, BoxThatCouldNotBeShownDeclines) {
    MessageFixture f;
    f.windows.answer = 0;
    f.Run({Box("1", "5", "R")});
    EXPECT_EQ(f.Get("R"), "CANCEL");
}

// A non-integer icon or buttons text raises exactly one error and stops the script, so AFTER is
// never set. No call at all is recorded, not even the taskbar state, so the codes are checked
// before anything is shown.
TEST(MessageBoxCommand, CodeThatIsNoIntegerIsARunTimeError) {
    for (const auto& [icon, buttons] : {std::pair{"x", "1"}, {"1", "$B$"}}) {
        MessageFixture f;
        f.Run({Box(icon, buttons, "R"), Cmd("Set Variable", {"AFTER", "1"})});
        EXPECT_EQ(f.host.errors.size(), 1u);
        EXPECT_TRUE(f.windows.calls.empty());
        EXPECT_EQ(f.Get("AFTER"), "");
    }
}

// Only with LANGUAGE set does translation run: the restart test shows the plain caption, while
// here caption and text carry their ordinals 1 and 2.
TEST(MessageBoxCommand, CaptionAndTextAreTranslatedThenExpanded) {
    MessageFixture f;
    f.Run({Cmd("Set Variable", {"TITLE", "Demo"}), Cmd("Set Variable", {"LANGUAGE", "German"}),
           Box("0", "1", "")});
    // The three calls are the paused taskbar, the box and the taskbar off, so the box is the
    // middle one.
    ASSERT_EQ(f.windows.calls.size(), 3u);
    EXPECT_EQ(f.windows.calls[1], "box [1]Demo Setup|[2]Restart now?|64");
}

// Times 5 and 60 are clamped to 10000 and 30000, and icon codes 1 and 2 come through as the enum
// values 1 and 2. In a silent run no balloon is shown and no error is raised.
TEST(MessageBalloonCommand, ShowsWithClampedTimeAndNotInSilentRuns) {
    MessageFixture f;
    f.Run({Cmd("MessageBalloon", {"Title", "Text", "1", "5"}),
           Cmd("MessageBalloon", {"T", "X", "2", "60"})});
    const std::vector<std::string> calls = {"balloon Title|Text|1|10000", "balloon T|X|2|30000"};
    EXPECT_EQ(f.windows.calls, calls);

    MessageFixture silent;
    silent.vars.SetSilent(true);
    silent.Run({Cmd("MessageBalloon", {"Title", "Text", "1", "5"})});
    EXPECT_TRUE(silent.windows.calls.empty());
    EXPECT_TRUE(silent.host.errors.empty());
}

// Parameters act in order: minimize, show icon, restore, remove icon. Minimize shows the icon
// first except in silent runs, show icon does nothing when silent, and remove icon hides the icon
// and then restores. All four together therefore give six calls.
TEST(SystemTrayCommand, ActionsRunInParameterOrder) {
    struct Case {
        std::vector<std::string> params;
        bool silent;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{"TRUE", "", "", ""}, false, {"icon on", "minimize"}},
        {{"TRUE", "", "", ""}, true, {"minimize"}},  // no icon, still hidden
        {{"", "TRUE", "", ""}, false, {"icon on"}},
        {{"", "TRUE", "", ""}, true, {}},
        {{"", "", "TRUE", ""}, false, {"restore"}},
        {{"", "", "", "TRUE"}, false, {"icon off", "restore"}},
        {{"TRUE", "TRUE", "TRUE", "TRUE"},
         false,
         {"icon on", "minimize", "icon on", "restore", "icon off", "restore"}},
        {{"true", "True", "-1", "1"}, false, {}},
    };
    for (const Case& c : cases) {
        MessageFixture f;
        f.vars.SetSilent(c.silent);
        f.Run({Cmd("System Tray", c.params)});
        EXPECT_EQ(f.windows.calls, c.calls) << c.params[0] << c.params[1] << c.params[2]
                                            << c.params[3] << c.silent;
        EXPECT_TRUE(f.host.errors.empty());
    }
}

}  // namespace
}  // namespace qv::test
