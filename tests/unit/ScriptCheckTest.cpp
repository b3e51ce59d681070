// qvscript's check of a compiled script: the engine's block check with the line
// of an unbalanced opener, and the warnings about what the engine lets pass.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Expression.h"
#include "ScriptCompiler.h"

namespace qv {
namespace {

// Five lines, so the script starts at line 6.
constexpr const char* kHead =
    "[Setup]\n"
    "ProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n"
    "[Plugins]\n"
    "My Plugin\n"
    "[Script]\n";

struct Case {
    const char* script;
    std::string error;
    std::vector<std::string> warnings;
};

void Check(const Case& c) {
    const auto r = CompileScriptSource(std::string(kHead) + c.script, "s.qvs");
    ASSERT_TRUE(r.ok()) << r.errors.front();
    const ScriptCheck check = CheckCompiledScript(r.image, "s.qvs");
    EXPECT_EQ(check.error, c.error) << c.script;
    EXPECT_EQ(check.warnings, c.warnings) << c.script;
}

TEST(ScriptCheck, CountMismatchNamesTheLineOfTheUnbalancedCommand) {
    const Case cases[] = {
        {"If: TITLE | 0 | x\nEnd\n", "", {}},
        {"If: TITLE | 0 | x\n  If: TITLE | 0 | y\n  End\n",
         "s.qvs:6: Insufficient END statements",
         {}},
        {"Set Variable: A | 1\nWizard Loop\n", "s.qvs:7: Insufficient END statements", {}},
        {"While: TITLE | 0 | x\n  While: TITLE | 0 | y\nWend\n",
         "s.qvs:6: Insufficient WEND statements",
         {}},
        {"Repeat\nUntil: TITLE | 0 | x\nRepeat\n", "s.qvs:8: Insufficient UNTIL statements", {}},
        {"If: TITLE | 0 | x\nEnd\nEnd\n", "s.qvs:8: Too many END statements", {}},
        // A disabled closer does not close.
        {"If: TITLE | 0 | x\n//End\n", "s.qvs:6: Insufficient END statements", {}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(ScriptCheck, WarnsAboutElseOutsideAnIf) {
    const Case cases[] = {
        {"If: TITLE | 0 | x\nElse If: TITLE | 0 | y\nElse\nEnd\n", "", {}},
        {"Else\n", "", {"s.qvs:6: warning: \"Else\" outside any \"If\""}},
        {"While: TITLE | 0 | x\n  Else If: TITLE | 0 | y\nWend\n",
         "",
         {"s.qvs:7: warning: \"Else If\" outside any \"If\""}},
        // Inside a loop inside an "If", the innermost block is the loop.
        {"If: TITLE | 0 | x\n  Repeat\n  Else\n  Until: TITLE | 0 | x\nEnd\n",
         "",
         {"s.qvs:8: warning: \"Else\" outside any \"If\""}},
        {"If: TITLE | 0 | x\nEnd\nElse\n", "", {"s.qvs:8: warning: \"Else\" outside any \"If\""}},
        {"//Else\n", "", {}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(ScriptCheck, WarnsAboutComparisonsAndOperationsTheEngineDoesNotDefine) {
    const std::string comparison =
        " is not one the engine defines (0 to 6): the condition is always false";
    const std::string operation =
        " is not one the engine defines (0 to 15): the result is left unchanged";
    const Case cases[] = {
        {"If: TITLE | 6 | 1.0\nEnd\nWhile: TITLE | 5 | \nWend\n", "", {}},
        {"If: TITLE | 7 | x\nEnd\n", "", {"s.qvs:6: warning: comparison code \"7\"" + comparison}},
        {"Repeat\nUntil: TITLE | = | x\n",
         "",
         {"s.qvs:7: warning: comparison code \"=\"" + comparison}},
        {"While: TITLE | -1 | x\nWend\n",
         "",
         {"s.qvs:6: warning: comparison code \"-1\"" + comparison}},
        {"If: TITLE || x\nEnd\n", "", {"s.qvs:6: warning: comparison code \"\"" + comparison}},
        {"Mathematics: 1 | 2 | 15 | R\nMathematics: 1 | 2 | 0 | R\n", "", {}},
        {"Mathematics: 1 | 2 | 16 | R\n",
         "",
         {"s.qvs:6: warning: Mathematics operation \"16\"" + operation}},
        {"Mathematics: 1 | 2 | add | R\n",
         "",
         {"s.qvs:6: warning: Mathematics operation \"add\"" + operation}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(ScriptCheck, WarnsAboutVariablesThatNothingSets) {
    const auto unset = [](int line, const char* name) {
        return "s.qvs:" + std::to_string(line) + ": warning: variable " + name +
               " is read here, but no command sets it and the engine does not predefine it";
    };
    const Case cases[] = {
        // Predefined, set by a command (before or after the reference), not variables.
        {"Set Variable: X | $TITLE$ $EXEDIR$ $ZEPH_COMPRESS_INSTALLER_CACHE$\n"
         "Set Variable: Y | $LATER$\n"
         "Get Environment: PATH | LATER\n"
         "Run Program As: a.exe | | | 1 | $ZEPH_UAC$\n"
         "Set Variable: Z | costs $5 or $6\n",
         "",
         {}},
        {"Set Variable: X | $NOWHERE$ and $nowhere$ and $ALSO$\n",
         "",
         {unset(6, "NOWHERE"), unset(6, "ALSO")}},
        // Once per name, at the first reference; names compare without case.
        {"Set Variable: X | $MISSING$\nSet Variable: Y | $Missing$\n", "", {unset(6, "MISSING")}},
        // The engine refuses a condition on a variable not set before it; the
        // warning also covers references set nowhere at all.
        {"If: TITLE | 0 | $OTHER$\nEnd\n",
         "s.qvs:6: Variable not defined: $OTHER$",
         {unset(6, "OTHER")}},
        {"If: TITLE | 0 | $LATER$\nEnd\nSet Variable: LATER | 1\n",
         "s.qvs:6: Variable not defined: $LATER$",
         {}},
        // Result variables of commands count as set.
        {"Read from Text File: f.txt | LINE | EOF\nParse String: $LINE$ | , | L | R\n"
         "Set Variable: Q | $L$$R$$EOF$\n",
         "",
         {}},
        // A remembered variable is set under its own name.
        {"Set Variable: KEEP$ZEPH$ZEPH$TRUE | 1\nSet Variable: Q | $KEEP$\n", "", {}},
        {"My Plugin: $PLUGINTEXT$ | lib.dll\n", "", {unset(6, "PLUGINTEXT")}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(ScriptCheck, WarnsWhereABoxAnswerIsReadBack) {
    const auto answer = [](int line, const char* name) {
        return "s.qvs:" + std::to_string(line) + ": warning: variable " + name +
               " holds a MessageBox answer: in a silent run no box is shown and it holds the "
               "answer that declines (CANCEL, NO or ABORT; OK for a box with OK alone) unless "
               "the command line gives it";
    };
    const Case cases[] = {
        // The condition's variable, once per name.
        {"MessageBox: Setup | Restart now? | 2 | 2 | REBOOTNOW\n"
         "If: REBOOTNOW | 0 | OK\nEnd\nSet Variable: X | $REBOOTNOW$\n",
         "",
         {answer(7, "REBOOTNOW")}},
        // As a reference, in any case; a read before the box is not its answer.
        {"Set Variable: X | $ANSWER$\nMessageBox: a | b | 1 | 4 | Answer\n"
         "Write to Text File: r.txt | $answer$\n",
         "",
         {answer(8, "answer")}},
        // A box without a result variable, and one whose answer nobody reads.
        {"MessageBox: a | b | 0 | 1 |\nMessageBox: a | b | 0 | 2 | UNREAD\n", "", {}},
    };
    for (const auto& c : cases) Check(c);
}

// The guide's expression examples compile and pass the engine's check, and
// evaluate (with A = 1, B = 2) without an error.
TEST(ScriptCheck, TheGuidesExpressionExamplesAreAccepted) {
    std::ifstream in(QV_SOURCE_DIR "/docs/script-source.md");
    std::stringstream doc;
    doc << in.rdbuf();
    const std::string text = doc.str();
    const std::string begin = "<!-- BEGIN EXPRESSION EXAMPLES -->\n";
    const size_t a = text.find(begin), b = text.find("<!-- END EXPRESSION EXAMPLES -->");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos && a < b);
    std::istringstream lines(text.substr(a + begin.size(), b - a - begin.size()));
    int examples = 0;
    for (std::string line; std::getline(lines, line); ++examples) {
        const std::string script = "Set Variable: A | 1\nSet Variable: B | 2\n" + line + "\n";
        const auto r = CompileScriptSource(std::string(kHead) + script, "s.qvs");
        ASSERT_TRUE(r.ok()) << line << ": " << r.errors.front();
        const ScriptCheck check = CheckCompiledScript(r.image, "s.qvs");
        EXPECT_EQ(check.error, "") << line;
        EXPECT_TRUE(check.warnings.empty()) << line;
        TVariableManager store;
        ScriptVariables vars(store);
        vars.SetVariable("A", "1", "test");
        vars.SetVariable("B", "2", "test");
        EXPECT_NE(RunEvaluateExpression(vars, GetParameter(r.image, 2, 1)), "ERROR") << line;
    }
    EXPECT_GE(examples, 3);
}

}  // namespace
}  // namespace qv
