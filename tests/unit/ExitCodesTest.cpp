// The exit code a run ends with, and the log line that says why.
#include <gtest/gtest.h>

#include "ExitCodes.h"
#include "RunFixture.h"

namespace qv::test {
namespace {

TEST(ExitCodes, TheFirstThatAppliesWins) {
    struct Case {
        const char* what;
        TRunOutcome outcome;
        int code;
        std::string line;
    };
    const TRunOutcome all{7, "disk full", "user", true, true};
    const std::vector<Case> cases = {
        {"plain success", {}, 0, ""},
        {"the script's own code wins over all", all, 7,
         "    Exit code 7: set by \"Terminate with Exit Code\""},
        {"the script's 0 says nothing", {0, "disk full", "", false, true}, 0, ""},
        {"failure over cancel and restarts",
         {{}, "disk full", "user", true, true},
         1603,
         "    Exit code 1603: disk full"},
        {"cancel over restarts",
         {{}, "", "the user cancelled", true, true},
         1602,
         "    Exit code 1602: the user cancelled"},
        {"a restart started",
         {{}, "", "", true, true},
         1641,
         "    Exit code 1641: the setup started a restart of Windows"},
        {"a restart needed",
         {{}, "", "", false, true},
         3010,
         "    Exit code 3010: a restart of Windows is needed to complete the changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TExitChoice choice = ChooseExitCode(c.outcome);
        EXPECT_EQ(choice.code, c.code);
        EXPECT_EQ(ExitLogLine(choice), c.line);
    }
}

// A restart the run ended with is asked for at the very end; when Windows
// refuses it, the success becomes "a restart is needed" and the log says why.
TEST(ExitCodes, ARefusedRestartLeavesARestartNeeded) {
    TExitChoice started = ChooseExitCode({{}, "", "", true, false});
    EXPECT_TRUE(started.restart);
    EXPECT_EQ(AfterRestartRequest(started, "").code, 1641);
    const TExitChoice refused = AfterRestartRequest(started, "Access denied.");
    EXPECT_EQ(refused.code, 3010);
    EXPECT_EQ(ExitLogLine(refused),
              "    Exit code 3010: a restart of Windows is needed to complete the setup; Windows "
              "refused it: Access denied.");
    // A failure or the script's own code stands, whatever became of the restart.
    for (const TRunOutcome& o : {TRunOutcome{{}, "disk full", "", true, false},
                                 TRunOutcome{5, "", "", true, false}}) {
        const TExitChoice choice = ChooseExitCode(o);
        EXPECT_EQ(AfterRestartRequest(choice, "Access denied.").code, choice.code);
    }
    EXPECT_FALSE(ChooseExitCode({}).restart);
}

// What the script run itself contributes: a cancelled wizard, a restart the
// change engine asked for, the script's own code and a run-time error.
TEST(ExitCodes, ARunEndsWithTheCodeOfHowItEnded) {
    // A wizard loop of one page.
    const std::vector<FixtureCommand> wizard = {
        Cmd("Wizard Loop"), Cmd("Display Dialog", {"welcome", "WIZARD"}), Cmd("End")};
    const auto with = [](std::vector<FixtureCommand> a, const std::vector<FixtureCommand>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<FixtureCommand> script;
        std::deque<int> answers;
        int code;
    };
    const std::vector<Case> cases = {
        {"to its end", {Set("A", "1")}, {}, 0},
        {"the wizard cancelled", with(wizard, {Cmd("Terminate Install")}), {kDialogCancel}, 1602},
        {"the wizard went on", wizard, {kDialogNext}, 0},
        {"a restart pending", {Set("REBOOTCOMPUTER", "TRUE")}, {}, 3010},
        {"a restart pending, then cancelled",
         with({Set("REBOOTCOMPUTER", "TRUE")}, wizard),
         {kDialogCancel},
         1602},
        {"the script's code over a pending restart",
         {Set("REBOOTCOMPUTER", "TRUE"), Cmd("Terminate with Exit Code", {"0"})},
         {},
         0},
        {"a run-time error after a cancel",
         with(wizard, {Cmd("Mathematics", {"x", "1", "0", "R"})}),
         {kDialogCancel},
         1603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRunFixture f;
        f.vars.SetSilent(true);
        f.host.answers = c.answers;
        f.Run(c.script);
        EXPECT_EQ(f.exitCode, c.code);
        EXPECT_EQ(f.ending.reason.empty(), c.code == 0) << f.ending.reason;
    }
}

}  // namespace
}  // namespace qv::test
