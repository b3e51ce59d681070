/*
 * Runs small scripts through ScriptRunFixture and checks what they leave behind: the trace
 * variable T, the host's recorded errors, dialogs, log lines and message pumps, the exit code, and
 * files on disk. Each script is a list of FixtureCommand values built with Cmd, Cond, Set, Trace
 * and Disabled. The fixture compiles the script before it runs it, so a script that fails the
 * compile check throws ProcessTerminated instead of running. Table-driven tests build a fresh
 * fixture for every case, so no variable, answer or log line carries from one case into the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BlockCompiler.h"
#include "RunFixture.h"

namespace qv {
namespace {

using namespace test;

// One control-flow case: the script body and the exact text T must hold afterwards. Trace commands
// append to T, so the expected trace spells out the order in which the traced commands ran.
struct FlowCase {
    const char* name;
    std::vector<FixtureCommand> script;  // runs after T = ""
    // An empty expected trace means that no traced command may run at all.
    const char* trace;
};

// Shared End command that closes If blocks and the Wizard Loop; wrapped in Disabled, it must not
// be counted by the branch search.
const FixtureCommand kEnd = Cmd("End");

// Built anew on each call. Trace of the continue case: C is "go", so the body runs and sets C to
// "stop"; F is empty, so F becomes "1" and Continue restarts the body without testing C. On the
// second pass F is set, so "b" is traced; Wend then tests C, finds "stop" and leaves, and "e"
// follows, giving "be".
std::vector<FlowCase> FlowCases() {
    return {
        {"if false without else continues after its end, nested blocks skipped",
         {Cond("If", "X", "0", "yes"), Trace("a"), Cond("If", "T", "0", ""), Trace("b"), kEnd,
          Trace("c"), kEnd, Trace("d")},
         "d"},
        {"if true then else-if true: only the first branch",
         {Cond("If", "X", "0", "1"), Trace("a"), Cond("Else If", "X", "0", "1"), Trace("b"),
          Cmd("Else"), Trace("c"), kEnd, Trace("z")},
         "az"},
        {"if false, else-if true, else: only the else-if branch",
         {Cond("If", "X", "0", "2"), Trace("a"), Cond("Else If", "X", "0", "1"), Trace("b"),
          Cmd("Else"), Trace("c"), kEnd},
         "b"},
        {"both false: the else branch",
         {Cond("If", "X", "0", "2"), Trace("a"), Cond("Else If", "X", "0", "3"), Trace("b"),
          Cmd("Else"), Trace("c"), kEnd},
         "c"},
        {"second else-if after a false one",
         {Cond("If", "X", "0", "2"), Trace("a"), Cond("Else If", "X", "0", "3"), Trace("b"),
          Cond("Else If", "X", "4", "1"), Trace("c"), Cmd("Else"), Trace("d"), kEnd},
         "c"},
        {"a disabled End inside a skipped branch is not counted",
         {Cond("If", "X", "0", "2"), Trace("a"), Disabled(kEnd), Trace("b"), kEnd, Trace("c")},
         "c"},
        {"negation inverts the condition",
         {Cond("If", "X", "0", "1", "TRUE"), Trace("a"), Cmd("Else"), Trace("b"), kEnd},
         "b"},
        {"while false at first: the body never runs",
         {Cond("While", "X", "0", "2"), Trace("a"), Cmd("Wend"), Trace("b")},
         "b"},
        {"while loop runs until its condition fails",
         {Set("N", "0"), Cond("While", "N", "2", "2", "TRUE"),
          Cmd("Mathematics", {"$N$", "1", "0", "N"}), Trace("$N$"), Cmd("Wend")},
         "123"},
        {"repeat-until runs three times",
         {Set("N", "0"), Cmd("Repeat"), Cmd("Mathematics", {"$N$", "1", "0", "N"}), Trace("r"),
          Cond("Until", "N", "0", "3"), Trace(".")},
         "rrr."},
        {"break inside an if inside a while continues after the wend",
         {Cond("While", "X", "0", "1"), Trace("w"), Cond("If", "T", "0", "w"), Cmd("Break"), kEnd,
          Cmd("Wend"), Trace("e")},
         "we"},
        {"break in a repeat nested in a while leaves only the repeat",
         {Set("N", "0"), Cond("While", "N", "0", "0"), Cmd("Mathematics", {"$N$", "1", "0", "N"}),
          Cmd("Repeat"), Trace("r"), Cmd("Break"), Trace("x"), Cond("Until", "X", "0", "1"),
          Trace("w"), Cmd("Wend"), Trace("e")},
         "rwe"},
        {"continue restarts the body without testing the condition",
         {Set("C", "go"), Set("F", ""), Cond("While", "C", "0", "go"), Set("C", "stop"),
          Cond("If", "F", "0", ""), Set("F", "1"), Cmd("Continue"), kEnd, Trace("b"), Cmd("Wend"),
          Trace("e")},
         "be"},
        {"a while inside a skipped loop body is passed whole by break",
         {Cond("While", "X", "0", "1"), Cmd("Break"), Cond("While", "X", "0", "1"), Trace("inner"),
          Cmd("Wend"), Cmd("Wend"), Trace("e")},
         "e"},
        {"goto label jumps forward over commands",
         {Cmd("GoTo Label", {"later"}), Trace("skipped"), Cmd("Label", {"LATER"}), Trace("l")},
         "l"},
        {"goto label backwards into a label before the current loop",
         {Set("N", "0"), Cmd("Label", {"Top"}), Cmd("Mathematics", {"$N$", "1", "0", "N"}),
          Cond("While", "X", "0", "1"), Trace("$N$"), Cond("If", "N", "2", "2"), Cmd("Break"), kEnd,
          Cmd("GoTo Label", {"top"}), Cmd("Wend"), Trace("e")},
         "123e"},
        {"disabled and Ignore commands are skipped",
         {Disabled(Trace("d")), Cmd("Ignore"), Trace("a"), Disabled(Cmd("Terminate Install")),
          Trace("b")},
         "ab"},
        {"unknown command names are no-ops",
         {Cmd("Compiler Variable End"), Cmd("Code Folding Region", {"x"}), Trace("a")},
         "a"},
        {"terminate ends the run", {Trace("a"), Cmd("Terminate Install"), Trace("b")}, "a"},
    };
}

// Each case gets the prefix T = "" and X = "1", so conditions on X see the same value in every
// case. A case passes only if T matches and the host recorded no error; the first error, if any,
// is printed with the case name. In the goto-backwards case N rises to 1, 2 and 3 across three
// passes through the label Top. The first two passes reach the GoTo, which leaves the running
// While; the third breaks out instead, so T reads "123e".
TEST(Interpreter, ControlFlow) {
    for (const auto& c : FlowCases()) {
        ScriptRunFixture f;
        std::vector<FixtureCommand> script = {Set("T", ""), Set("X", "1")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        f.Run(script);
        EXPECT_EQ(f.Get("T"), c.trace) << c.name;
        EXPECT_TRUE(f.host.errors.empty())
            << c.name << ": " << (f.host.errors.empty() ? "" : f.host.errors[0]);
    }
}

// A Repeat runs three times and then a While ends after one pass, because its body clears X. Once
// both have finished, no entry may be left on the run's loop stack.
TEST(Interpreter, LoopStackHoldsOneEntryPerRunningLoop) {
    ScriptRunFixture f;
    TScriptImage valid = RoundTrip(MakeImage({
        Set("N", "0"),
        Set("X", "1"),
        Cmd("Repeat"),
        Cmd("Mathematics", {"$N$", "1", "0", "N"}),
        Cond("Until", "N", "0", "3"),
        Cond("While", "X", "0", "1"),
        Set("X", "0"),
        Cmd("Wend"),
    }));
    // Built directly instead of through f.Run so the loop stack can be read after the run; it
    // shares the fixture's variables, host and dispatch table.
    TScriptRun run(valid, f.vars, f.host, f.dispatch);
    run.Run("");
    EXPECT_TRUE(run.LoopStack().empty());
    // N reaching 3 shows that the Repeat ran all three passes, so the empty stack does not come
    // from a skipped loop.
    EXPECT_EQ(f.Get("N"), "3");
}

// One wizard case: the host's dialog answers in the order they are consumed, the dialogs expected
// on screen, the final WIZARD value and the trace left after the loop.
struct WizardCase {
    const char* name;
    std::vector<int> answers;
    std::vector<size_t> shown;  // dialog numbers 1..3
    const char* wizard;
    const char* after;  // trace after the loop
};

// Each Display Dialog consumes one answer. Going back steps to the previous dialog, so next, next,
// back, next, next shows dialogs 1, 2, 3, 2, 3. The loop ends when it steps past either end or on
// a cancel, and WIZARD is left holding the last direction.
TEST(Interpreter, WizardLoopSteering) {
    const WizardCase cases[] = {
        {"next through all three", {6, 6, 6}, {1, 2, 3}, "NEXT", "e"},
        {"next, next, back, next, next", {6, 6, 7, 6, 6}, {1, 2, 3, 2, 3}, "NEXT", "e"},
        {"back on the first dialog ends the loop", {7}, {1}, "BACK", "e"},
        {"cancel ends the loop at once", {6, 2}, {1, 2}, "CANCEL", "e"},
        {"another result keeps the direction", {6, 1, 6}, {1, 2, 3}, "NEXT", "e"},
    };
    for (const auto& c : cases) {
        ScriptRunFixture f;
        f.host.answers.assign(c.answers.begin(), c.answers.end());
        f.Run({Set("T", ""), Set("WIZARD", ""), Cmd("Wizard Loop"),
               Cmd("Display Dialog", {"one", "WIZARD"}), Cmd("Comment", {"between"}),
               Cmd("Display Dialog", {"two", "WIZARD"}), Cmd("Display Dialog", {"three", "WIZARD"}),
               kEnd, Trace("e")});
        std::vector<size_t> shown;
        // host.dialogs records the zero-based index of each shown Display Dialog in the whole
        // script. Set T is 0, Set WIZARD 1 and Wizard Loop 2, so "one" is 3, the Comment 4, "two"
        // 5 and "three" 6; this maps those indices to dialog numbers 1 to 3.
        for (size_t cmd : f.host.dialogs) shown.push_back(cmd == 3 ? 1 : cmd == 5 ? 2 : 3);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(f.Get("WIZARD"), c.wizard) << c.name;
        // T is "e" only when the loop's End handed control on to the Trace after it.
        EXPECT_EQ(f.Get("T"), c.after) << c.name;
    }
}

// The host treats dialog "two" as skipped, so it is never shown. The answers Next, Back, Next,
// Next show one, three, one, three: Next from one passes over two to three, Back from three passes
// over two to one, and the last two Nexts finish the loop.
TEST(Interpreter, WizardDialogWithFalseConditionIsPassedOverBothWays) {
    ScriptRunFixture f;
    // In this script "two" is command index 3, because there is no Set T in front.
    f.host.skippedDialogs = {3};  // "two"
    f.host.answers = {kDialogNext, kDialogBack, kDialogNext, kDialogNext};
    f.Run({Set("WIZARD", ""), Cmd("Wizard Loop"), Cmd("Display Dialog", {"one", "WIZARD"}),
           Cmd("Display Dialog", {"two", "WIZARD"}), Cmd("Display Dialog", {"three", "WIZARD"}),
           kEnd});
    // Indices 2 and 4 are the commands "one" and "three".
    EXPECT_EQ(f.host.dialogs, (std::vector<size_t>{2, 4, 2, 4}));
}

// Run Program is not supported by this dispatch, which makes it a run-time error. The host shows
// one message whose parts are separated by single CR characters, and the line number counts
// commands from 1. The command after the error never runs, so T keeps "a".
TEST(Interpreter, RunTimeErrorShowsSourceAndEndsTheScript) {
    ScriptRunFixture f;
    f.Run({Set("T", "a"), Cmd("Run Program", {"x.exe"}), Set("T", "b")});
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_EQ(f.host.errors[0],
              "Runtime error in setup script:\r\rSource File: setup\rLine Number: 2\r\r"
              "The command \"Run Program\" is not supported by this engine");
    EXPECT_EQ(f.Get("T"), "a");
    // An error ends the run without entering the ExitScript section of the log.
    EXPECT_EQ(std::find(f.host.log.begin(), f.host.log.end(), "    <ExitScript>"),
              f.host.log.end());
    EXPECT_EQ(f.exitCode, kExitFailure);
    // The last log entry carries the same message on one line, its parts joined with commas.
    EXPECT_EQ(f.host.log.back(),
              "    Runtime error in setup script: Source File: setup, Line Number: 2, The command "
              "\"Run Program\" is not supported by this engine");
}

// With silent mode on, the same kind of failure shows no message, yet the run still stops at the
// failing command, so T is never defined.
TEST(Interpreter, RunTimeErrorInASilentRunShowsNothing) {
    ScriptRunFixture f;
    f.vars.SetSilent(true);
    f.Run({Cmd("Mathematics", {"abc", "1", "0", "R"}), Set("T", "b")});
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_TRUE(f.vars.IsDefined("R"));  // created before the failure
    EXPECT_FALSE(f.vars.IsDefined("T"));
    // Silent runs fail as loudly in the log and the exit code as interactive ones.
    EXPECT_EQ(f.exitCode, kExitFailure);
    ASSERT_FALSE(f.host.log.empty());
    // rfind at position 0 checks that the last log line starts with this prefix; the message text
    // after it is not compared.
    EXPECT_EQ(f.host.log.back().rfind(
                  "    Runtime error in setup script: Source File: setup, Line Number: 1, ", 0),
              0u)
        << f.host.log.back();
}

// A silent run protects the command line's overrides from script writes, but the
// block check's declarations are no script writes: a valid script stays valid.
TEST(Interpreter, OverridesDoNotHideTheBlockChecksDeclarations) {
    // Each script writes PX and then reads or tests it, so the compile check must see PX declared
    // even though PX is on the override list. The three scripts use Set Variable, Read from Text
    // File and Replace String as the writer.
    const std::vector<std::vector<FixtureCommand>> scripts = {
        {Set("PX", "default"), Cond("If", "PX", "0", "fromcmd"), Set("T", "$PX$"), Cmd("End")},
        {Cmd("Read from Text File", {"C:\\none.txt", "PX", "EOF"}), Cond("If", "PX", "0", "x"),
         Cmd("End"), Set("T", "$PX$")},
        {Set("PX", "default"), Cmd("Replace String", {"PX", "a", "b"}), Set("T", "$PX$")},
    };
    for (const auto& script : scripts) {
        TVariableManager store;
        ScriptVariables vars(store);
        vars.SetSilent(true);
        // The override list holds name and value pairs: PX is forced to "fromcmd".
        vars.SetOverrideList({"PX", "fromcmd"});
        std::vector<std::string> labels, states;
        // Compiles only, without running; labels and states receive the compiler's output lists
        // and are not checked here.
        const TCompileResult r = CompileScript(RoundTrip(MakeImage(script)), vars, labels, states);
        EXPECT_TRUE(r.ok()) << r.message;
    }
    ScriptRunFixture f;
    f.vars.SetSilent(true);
    f.vars.SetOverrideList({"PX", "fromcmd"});
    // In the full run of the first script, its Set PX is overruled, so the If body runs and copies
    // "fromcmd" into T.
    f.Run(scripts[0]);
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_EQ(f.Get("T"), "fromcmd");  // the command line's value survived the script's write
}

// SILENT is an ordinary script variable that the error path reads at the moment of the error.
// Setting it TRUE hides the message in an interactive run, and setting it FALSE in a silent run
// brings the message back.
TEST(Interpreter, TheScriptCanSwitchSilentModeBeforeAnError) {
    ScriptRunFixture f;
    f.Run({Set("SILENT", "TRUE"), Cmd("Run Program", {"x.exe"})});
    EXPECT_TRUE(f.host.errors.empty());
    ScriptRunFixture g;
    g.vars.SetSilent(true);
    g.Run({Set("SILENT", "FALSE"), Cmd("Run Program", {"x.exe"})});
    EXPECT_EQ(g.host.errors.size(), 1u);
}

// A script that fails the compile check never runs: f.Run throws ProcessTerminated carrying
// kExitValidationFailed, so the FAIL after the call is reached only if the script ran.
TEST(Interpreter, ValidationFailureEndsTheProcessWith314) {
    ScriptRunFixture f;
    try {
        f.Run({Cond("If", "X", "5", "")});
        FAIL() << "ran";
    } catch (const ProcessTerminated& t) {
        EXPECT_EQ(t.exitCode, kExitValidationFailed);
    }
    // The log ends on the opening CompileScript tag; no closing tag follows a failed check.
    EXPECT_EQ(f.host.log.back(), "    <CompileScript>");
}

// A clean run logs four sections, each opened and closed in turn: variables, the compile check,
// the script itself under zeph, and the exit script.
TEST(Interpreter, LogTagsOfANormalRun) {
    ScriptRunFixture f;
    f.Run({Set("A", "1")});
    const std::vector<std::string> expected = {
        "    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>",
        "    <zeph>",      "    </zeph>",      "    <ExitScript>",    "    </ExitScript>"};
    EXPECT_EQ(f.host.log, expected);
}

// The variable store is cleared after the compile check, so values set before the run and names
// declared only for the check are gone. The overrides are put back afterwards and win over the
// script's own Set, also where $TARGETDIR$ is expanded.
TEST(Interpreter, StoreIsEmptiedAfterValidationAndOverridesInjected) {
    ScriptRunFixture f;
    f.vars.SetVariable("LEFTOVER", "x", "Test");
    f.vars.SetOverrideList({"TARGETDIR", "D:\\App"});
    f.vars.SetSilent(true);
    f.Run({Set("TARGETDIR", "C:\\Script"), Set("SEEN", "$TARGETDIR$")});
    EXPECT_FALSE(f.vars.IsDefined("LEFTOVER"));
    EXPECT_FALSE(f.vars.IsDefined("NATIVE_ENGINE"));  // declared only during validation
    EXPECT_EQ(f.Get("TARGETDIR"), "D:\\App");
    EXPECT_EQ(f.Get("SEEN"), "D:\\App");
    // The silent flag set on the variables shows up in the script as SILENT = TRUE.
    EXPECT_EQ(f.Get("SILENT"), "TRUE");
}

// An If whose condition fails must search past 700 Comment commands for its End. Messages have to
// be let through during that search as well as between commands.
TEST(Interpreter, PumpsWhenDueAndDuringLongScans) {
    ScriptRunFixture f;
    std::vector<FixtureCommand> script = {Cond("If", "SILENT", "0", "nope")};
    // Filler the failed If has to scan over in one branch search.
    for (int i = 0; i < 700; ++i) script.push_back(Cmd("Comment", {"filler"}));
    script.push_back(kEnd);
    f.Run(script);
    // The clock advances 100 ms a reading: due every few commands, and the branch
    // search over 700 commands lets messages through twice.
    EXPECT_GE(f.host.pumps, 2);
}

// Set Variable strips the dollar signs around a name and creates new names in upper case. It keeps
// only the part before the first $ when the name carries further dollar-separated fields, and
// ABORT = TRUE sets ZEPH_IsCancelled.
TEST(Interpreter, SetVariableRules) {
    ScriptRunFixture f;
    f.Run({Set("$Named$", "by reference"), Set("plain", "x"),
           Set("REMEMBERED$ZEPH$ZEPH$TRUE", "kept"), Set("ABORT", "TRUE"), Set("PROGRESS", "50")});
    EXPECT_EQ(f.Get("NAMED"), "by reference");
    EXPECT_EQ(f.Get("REMEMBERED"), "kept");
    EXPECT_EQ(f.Get("ZEPH_IsCancelled"), "TRUE");
    std::vector<std::string> all;
    f.store.GetAll(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "PLAIN"), all.end());  // created in upper case
}

// PROGRESS accepts only integers; a non-numeric value is a run-time error that names the value.
TEST(Interpreter, SetVariableProgressMustBeAnInteger) {
    ScriptRunFixture f;
    f.Run({Set("PROGRESS", "half")});
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_NE(f.host.errors[0].find("'half' is not a valid integer value"), std::string::npos);
}

// Evaluate Expression stores the comparison's result text, here TRUE. Mathematics writes its
// target even when it fails, so D exists after the division by zero that raised the only error.
TEST(Interpreter, EvaluateExpressionAndMathematicsStoreResults) {
    ScriptRunFixture f;
    f.Run({Set("A", "5"), Cmd("Evaluate Expression", {"$A$ = \"5\"", "E"}),
           Cmd("Mathematics", {"$A$", "3", "2", "M"}), Cmd("Mathematics", {"7", "0", "3", "D"})});
    EXPECT_EQ(f.Get("E"), "TRUE");
    EXPECT_EQ(f.Get("M"), "15");
    ASSERT_EQ(f.host.errors.size(), 1u);  // division by zero
    EXPECT_TRUE(f.vars.IsDefined("D"));
}

// Gives each test its own folder under the system temp directory, named from the run's random seed
// and the fixture object's address so that concurrent runs do not share files. SetUp creates the
// folder and TearDown deletes it with everything in it.
class TextFileCommands : public ::testing::Test {
  protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("qv-textfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<uintptr_t>(this)));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Full path of a file inside this test's folder.
    std::string File(const char* name) { return (dir / name).string(); }
};

// The third Write parameter decides where the line goes: TRUE puts "first" ahead of the existing
// "second", while FALSE and an empty value append, and every line ends with CR LF. Each read
// returns one line, and the end flag turns TRUE on the last line.
TEST_F(TextFileCommands, WriteThenReadLineByLine) {
    ScriptRunFixture f;
    const std::string path = File("a.txt");
    f.Run({Set("F", path), Cmd("Write to Text File", {"$F$", "second", "FALSE"}),
           Cmd("Write to Text File", {"$F$", "first", "TRUE"}),
           Cmd("Write to Text File", {"$F$", "third", ""}),
           Cmd("Read from Text File", {"$F$", "L1", "E1"}),
           Cmd("Read from Text File", {"$F$", "L2", "E2"}),
           Cmd("Read from Text File", {"$F$", "L3", "E3"}), Set("L4", "unchanged"),
           Cmd("Read from Text File", {"$F$", "L4", "E4"})});
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "first\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(f.Get("L1"), "first");
    EXPECT_EQ(f.Get("E1"), "FALSE");
    EXPECT_EQ(f.Get("L2"), "second");
    EXPECT_EQ(f.Get("L3"), "third");
    EXPECT_EQ(f.Get("E3"), "TRUE");
    // The file was closed at its end; the next read starts it again.
    EXPECT_EQ(f.Get("L4"), "first");
    EXPECT_EQ(f.Get("E4"), "FALSE");
}

TEST_F(TextFileCommands, ReadAllJoinsLinesAndStopsAtCtrlZ) {
    const std::string path = File("b.txt");
    // Written in binary mode so the mixed line ends reach the file unchanged.
    std::ofstream(path, std::ios::binary) << "one\r\ntwo\nthree\r\n\x1aignored";
    ScriptRunFixture f;
    f.Run({Set("F", path), Cmd("Read from Text File", {"#READALL\\$F$", "ALL", "EOF"}),
           Cmd("Read from Text File", {"$F$\\missing.txt", "MISS", "MEOF"})});
    EXPECT_EQ(f.Get("ALL"), "one$NEWLINE$two$NEWLINE$three");
    EXPECT_EQ(f.Get("EOF"), "TRUE");
    EXPECT_EQ(f.Get("MISS"), "");
    EXPECT_EQ(f.Get("MEOF"), "TRUE");
}

// The first read leaves the file positioned at its second line; writing to the same file resets
// reading, so the next read starts again from the first line.
TEST_F(TextFileCommands, WritingTheOpenFileRestartsReading) {
    const std::string path = File("c.txt");
    std::ofstream(path, std::ios::binary) << "a\r\nb\r\n";
    ScriptRunFixture f;
    f.Run({Set("F", path), Cmd("Read from Text File", {"$F$", "L1", ""}),
           Cmd("Write to Text File", {"$F$", "c", ""}),
           Cmd("Read from Text File", {"$F$", "L2", ""})});
    EXPECT_EQ(f.Get("L1"), "a");
    // The result is "a" again, not "b": the write in between restarted reading.
    EXPECT_EQ(f.Get("L2"), "a");
}

}  // namespace
}  // namespace qv
