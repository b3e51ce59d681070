/*
 * Checks CompileScript, the block check run over a script image, against a table of fixture
 * scripts. Each case is built from Cmd, Cond, Set and Disabled commands, turned into an image with
 * MakeImage and RoundTrip, and compiled against a fresh variable store. It is then judged on the
 * returned result and the exact message. A result of -1 goes with the success message; any other
 * result is the 0-based index of the command where the check stopped, or kCompileCountMismatch
 * when opening and closing statements do not balance. A second test checks the action-state and
 * label lists that CompileScript fills.
 */
#include <gtest/gtest.h>

#include "BlockCompiler.h"
#include "RunFixture.h"

namespace qv {
namespace {

using namespace test;

// One expectation: a name for failure output, the commands in script order, the result
// CompileScript must return, and the message it must return word for word.
struct CompileCase {
    const char* name;
    std::vector<FixtureCommand> script;
    int32_t result;
    const char* message;
};

// A condition on TITLE, which compiles without any earlier Set, so the cases built on it fail only
// for IF/END nesting and never for an undefined variable.
const FixtureCommand kIf = Cond("If", "TITLE", "0", "x");
const FixtureCommand kEnd = Cmd("End");
// Every count-mismatch case expects this same value, whichever command ends the script, rather
// than a command index.
const int32_t kCounts = kCompileCountMismatch;

// The cases also fix ordering rules. A block closed by the wrong closer fails at that closer, so
// While, If, Wend, End fails at index 2. Label names compare ignoring case, and a disabled Label
// still defines one, while a disabled If opens no block. An ordinary Set declares its variable
// only for later commands. When both sides of a condition are undefined, the comparison reference
// is the one reported.
std::vector<CompileCase> Cases() {
    return {
        {"empty script", {}, -1, "Script compiled successfully"},
        {"if without end", {kIf}, kCounts, "Insufficient END statements"},
        {"one end too many", {kIf, kEnd, kEnd}, kCounts, "Too many END statements"},
        {"while without wend",
         {Cond("While", "TITLE", "0", "x")},
         kCounts,
         "Insufficient WEND statements"},
        {"wend alone", {Cmd("Wend")}, kCounts, "Too many WEND statements"},
        {"until alone", {Cmd("Until", {"TITLE", "0", "x"})}, kCounts, "Too many UNTIL statements"},
        {"repeat alone", {Cmd("Repeat")}, kCounts, "Insufficient UNTIL statements"},
        {"while, if, wend, end",
         {Cond("While", "TITLE", "0", "x"), kIf, Cmd("Wend"), kEnd},
         2,
         "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope"},
        {"if, while, end, wend",
         {kIf, Cond("While", "TITLE", "0", "x"), kEnd, Cmd("Wend")},
         2,
         "IF conditional closed outside of LOOP scope"},
        {"repeat, if, until, end",
         {Cmd("Repeat"), kIf, Cond("Until", "TITLE", "0", "x"), kEnd},
         2,
         "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope"},
        {"repeat, break, until",
         {Cmd("Repeat"), Cmd("Break"), Cond("Until", "TITLE", "0", "x")},
         -1,
         "Script compiled successfully"},
        {"break alone", {Cmd("Break")}, 0, "Break not allowed outside of LOOP scope"},
        {"continue after a closed loop",
         {Cmd("Repeat"), Cond("Until", "TITLE", "0", "x"), Cmd("Continue")},
         2,
         "Continue not allowed outside of LOOP scope"},
        {"label inside an if",
         {kIf, Cmd("Label", {"L"}), kEnd},
         1,
         "LABEL statements cannot be nested inside loops/conditionals"},
        {"labels Start and START",
         {Cmd("Label", {"Start"}), Cmd("Label", {"START"})},
         1,
         "LABEL re-defined: START"},
        {"disabled duplicate label still counts",
         {Cmd("Label", {"a"}), Disabled(Cmd("Label", {"A"}))},
         1,
         "LABEL re-defined: A"},
        {"goto with other case",
         {Cmd("Label", {"Start"}), Cmd("GoTo Label", {"start"})},
         -1,
         "Script compiled successfully"},
        {"goto an undefined label",
         {Cmd("GoTo Label", {"Nowhere"})},
         0,
         "LABEL undefined: Nowhere"},
        {"convert case on a later variable",
         {Cmd("Convert Case", {"LATER", "TRUE"}), Set("LATER", "x")},
         0,
         "Variable not defined: LATER"},
        {"convert case on a reserved variable",
         {Cmd("Convert Case", {"TARGETDIR", "TRUE"})},
         -1,
         "Script compiled successfully"},
        {"if code 5 on an undefined variable",
         {Cond("If", "NOSUCH", "5", ""), kEnd},
         -1,
         "Script compiled successfully"},
        {"if on an undefined variable",
         {Cond("If", "NOSUCH", "0", "x"), kEnd},
         0,
         "Variable not defined: NOSUCH"},
        {"if on an undefined comparison reference",
         {Cond("If", "TITLE", "0", "$NOPE$"), kEnd},
         0,
         "Variable not defined: $NOPE$"},
        {"both undefined names the comparison",
         {Cond("If", "A1", "0", "$B1$"), kEnd},
         0,
         "Variable not defined: $B1$"},
        {"if without a variable", {Cond("If", "", "0", "x"), kEnd}, 0, "Variable required"},
        {"wizard loop with dialog, disabled set and comment",
         {Cmd("Wizard Loop"), Cmd("Display Dialog", {"d", "WIZARD"}), Disabled(Set("A", "1")),
          Cmd("Comment", {"c"}), kEnd},
         -1,
         "Script compiled successfully"},
        {"wizard loop with an enabled set",
         {Cmd("Wizard Loop"), Cmd("Display Dialog", {"d", "WIZARD"}), Set("A", "1"), kEnd},
         2,
         "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
        {"mathematics 13 without result",
         {Cmd("Mathematics", {"1", "2", "13", ""})},
         -1,
         "Script compiled successfully"},
        {"mathematics 0 without result",
         {Cmd("Mathematics", {"1", "2", "0", ""})},
         0,
         "Variable required"},
        {"disabled if without end", {Disabled(kIf)}, -1, "Script compiled successfully"},
        {"display dialog without name",
         {Cmd("Display Dialog", {"", "WIZARD"})},
         0,
         "Dialog name not specified"},
        {"display dialog with undefined skip variable",
         {Cmd("Display Dialog", {"d", "WIZARD", "", "NOVAR"})},
         0,
         "Variable not defined: NOVAR"},
        {"bad expression",
         {Cmd("Evaluate Expression", {"\"a\" = ", "R"})},
         0,
         "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the "
         "correct syntax."},
        {"web media block with an illegal name",
         {Cmd("Web Media Block", {"a|b", "http://x"})},
         0,
         "Web Media Block name must be a legal file name"},
        {"web media block without url",
         {Cmd("Web Media Block", {"C:\\dir\\block", ""})},
         0,
         "Web Media Block must have at least one download URL"},
        {"delete files without a mode",
         {Cmd("Delete Files", {"x", "y", "FALSE", "FALSE"})},
         0,
         "At least one delete mode must be selected"},
        {"install files without target",
         {Cmd("Install Files", {"a", "b", ""})},
         0,
         "A target folder must be specified for files that are being installed.\rThe value "
         "$TARGETDIR$ represents "
         "the destination folder chosen by the user."},
        {"parse string without outputs",
         {Cmd("Parse String", {"a", "b", "", ""})},
         0,
         "Variable required"},
        {"declarations follow script order",
         {Cmd("Get Environment", {"PATH", "ENVPATH"}), Cmd("Convert Path", {"ENVPATH", "FALSE"})},
         -1,
         "Script compiled successfully"},
        {"remembered variable declared before its set",
         {Cmd("Convert Case", {"KEEP", "TRUE"}), Disabled(Set("KEEP$ZEPH$ZEPH$TRUE", "v"))},
         -1,
         "Script compiled successfully"},
        {"remember flag must be exactly TRUE",
         {Cmd("Convert Case", {"KEEP", "TRUE"}), Set("KEEP$ZEPH$ZEPH$true", "v")},
         0,
         "Variable not defined: KEEP"},
    };
}

// Each case gets its own store, variable view and label/state lists, so no declaration or label
// carries over; the result check streams the actual message so a wrong index shows what went
// wrong.
TEST(BlockCompiler, ResultsAndMessages) {
    for (const auto& c : Cases()) {
        TVariableManager store;
        ScriptVariables vars(store);
        std::vector<std::string> labels, states;
        const TScriptImage image = RoundTrip(MakeImage(c.script));
        const TCompileResult r = CompileScript(image, vars, labels, states);
        EXPECT_EQ(r.result, c.result) << c.name << ": " << r.message;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
}

// Traces the side outputs. states holds one entry per command in order: FALSE for commands that
// record an action (Write Registry, Install Files) and SKIP for the rest, the disabled Create
// Folder included. labels holds each label upper-cased in definition order, so First and second
// become FIRST and SECOND.
TEST(BlockCompiler, ActionStatesAndLabelTable) {
    TVariableManager store;
    ScriptVariables vars(store);
    // Gives the store an entry the script never declares, so its absence afterwards shows the
    // compile resets the store rather than adding to it.
    store.SetValue("OLD", "x");
    std::vector<std::string> labels, states;
    const TScriptImage image = RoundTrip(MakeImage({
        Cmd("Label", {"First"}),
        Cmd("Write Registry", {"1"}),
        Disabled(Cmd("Create Folder", {"x"})),
        Cmd("Install Files", {"a", "b", "$TARGETDIR$"}),
        Set("Declared", "1"),
        Cmd("Label", {"second"}),
    }));
    const TCompileResult r = CompileScript(image, vars, labels, states);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(states, (std::vector<std::string>{"SKIP", "FALSE", "SKIP", "FALSE", "SKIP", "SKIP"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_FALSE(vars.IsDefined("OLD"));      // the store was emptied
    EXPECT_TRUE(vars.IsDefined("SAVEDATA"));  // reserved names are declared
    // Set("Declared", ...) is found under the upper-case name DECLARED.
    EXPECT_TRUE(vars.IsDefined("DECLARED"));
}

}  // namespace
}  // namespace qv
