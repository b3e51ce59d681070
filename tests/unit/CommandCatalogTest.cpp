// The authoring tools' view of the command table: the author's guide and the
// parameter blocks the compiler writes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandCatalog.h"
#include "CommandTable.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"

namespace qv {
namespace {

// CommandTableMarkdown writes one newline-ended line per catalogue command and two more, so
// counting newline characters counts lines. The spot checks fix the columns as name, parameter
// count, numbered parameter names (or -) and a last column of yes or no-op.
TEST(CommandCatalog, MarkdownTableHasOneRowPerCommand) {
    const std::string table = CommandTableMarkdown();
    EXPECT_NE(table.find("| Set Variable | 2 | 1 variable, 2 value | yes |\n"), std::string::npos);
    EXPECT_NE(table.find("| Else | 0 | - | yes |\n"), std::string::npos);
    EXPECT_NE(table.find("| Run Program | 5 | "), std::string::npos);
    EXPECT_NE(table.find("| Code Folding Region | 1 | 1 title | no-op |\n"), std::string::npos);
    size_t rows = 0;
    for (char c : table) rows += c == '\n';
    EXPECT_EQ(rows, Commands().size() + 2);
}

// The setup author's guide carries the table; it must not drift from the catalogue.
TEST(CommandCatalog, AuthorGuideTableMatchesTheCatalogue) {
    // QV_SOURCE_DIR is pasted onto the relative path as a string literal; binary mode leaves line
    // ends untranslated, so the comparison sees the bytes as stored.
    std::ifstream in(QV_SOURCE_DIR "/docs/script-source.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/script-source.md is missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::string begin = "<!-- BEGIN COMMAND TABLE -->\n", end = "<!-- END COMMAND TABLE -->";
    const size_t a = doc.find(begin), b = doc.find(end);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos && a < b);
    // The comparison is exact, so the guide's table must end with the newline the generator
    // writes, and the end marker must start right after it.
    EXPECT_EQ(doc.substr(a + begin.size(), b - a - begin.size()), CommandTableMarkdown())
        << "regenerate the table with: qvdump --commands";
}

constexpr const char* kSetup =
    "[Setup]\n"
    "ProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n"
    "[Plugins]\n"
    "My Plugin\n"
    "[Script]\n";

TEST(ScriptCompiler, PadsShortParameterListsToTheFullCount) {
    const auto r = CompileScriptSource(std::string(kSetup) +
                                           "Set Variable: A\n"
                                           "If: A | 0 | x\n"
                                           "End\n"
                                           "My Plugin\n"
                                           "Set Variable: B | 2\n",
                                       "pad.qvs");
    ASSERT_TRUE(r.ok()) << r.errors.front();
    const TScriptImage& img = r.image;
    // The five commands are Set Variable, If, End, My Plugin and Set Variable; the plug-in line
    // compiles as a command only because kSetup lists it.
    ASSERT_EQ(img.CommandCount(), 5u);
    // A short block must not let a lookup run into the next command's block.
    EXPECT_EQ(GetParameter(img, 0, 1), "A");
    EXPECT_EQ(GetParameter(img, 0, 2), "");
    // The If source gives three of its four parameters, so the fourth reads as empty.
    EXPECT_EQ(GetParameter(img, 1, 3), "x");
    EXPECT_EQ(GetParameter(img, 1, 4), "");
    EXPECT_EQ(GetParameter(img, 3, 2), "");
    EXPECT_EQ(GetParameter(img, 4, 2), "2");
    // Blocks: Set Variable 1+2, If 1+4, End none, plug-in 1+2, Set Variable 1+2.
    EXPECT_EQ(img.Parameters.size(), 3u + 5u + 3u + 3u);
}

TEST(ScriptCompiler, RejectsTooManyParametersWithFileAndLine) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"Comment: ok\nSet Variable: A | 1 | 2\n",
         "bad.qvs:7: \"Set Variable\" takes 2 parameters, but 3 are given"},
        {"Set Variable: A\n| 1\n| 2\n",
         "bad.qvs:6: \"Set Variable\" takes 2 parameters, but 3 are given"},
        {"Else: x\n", "bad.qvs:6: \"Else\" takes 0 parameters, but 1 are given"},
    };
    for (const auto& c : cases) {
        const auto r = CompileScriptSource(std::string(kSetup) + c.script, "bad.qvs");
        ASSERT_EQ(r.errors.size(), 1u) << c.script;
        EXPECT_EQ(r.errors[0], c.error);
    }
}

// A mistyped or misplaced name is one error at its line, saying what is wrong,
// never a run of errors about the lines after it.
TEST(ScriptCompiler, AWrongCommandNameIsOneErrorThatNamesIt) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"@files product\n@files extras\nInstall Fils: | | $TARGETDIR$\n| TRUE\n"
         "Set Variable: A | 1\nCreate Folder: C:\\x\n",
         "m.qvs:8: unknown command \"Install Fils\" (did you mean \"Install Files\"?)"},
        {"set variable: A | 1\n",
         "m.qvs:6: unknown command \"set variable\" (did you mean \"Set Variable\"?)"},
        {"My Plugn\n", "m.qvs:6: unknown command \"My Plugn\" (did you mean \"My Plugin\"?)"},
        {"Frobnicate Everything\n",
         "m.qvs:6: unknown command \"Frobnicate Everything\" (a plug-in command must be listed "
         "under [Plugins])"},
        {"Comment: x\n@files product\nCreate Folder: C:\\x\nSet Variable: A | 1\n"
         "Create Folder: C:\\y\n",
         "m.qvs:8: \"@files\" must stand before a command that installs files"},
        {"@files product\nMy Plugin\n",
         "m.qvs:7: \"@files\" must stand before a command that installs files"},
        {"@component Core\nCreate Folder: C:\\x\nCreate Folder: C:\\y\n",
         "m.qvs:7: \"@component\" must stand before a command that installs files"},
    };
    for (const auto& c : cases) {
        const auto r = CompileScriptSource(std::string(kSetup) + c.script, "m.qvs");
        // The streamed text is built only when the assertion fails, so errors[1] is read only when
        // there are at least two errors.
        ASSERT_EQ(r.errors.size(), 1u) << c.script << (r.errors.empty() ? "" : r.errors[1]);
        EXPECT_EQ(r.errors[0], c.error);
    }
}

// Unquoted parameters are trimmed. A parameter wholly in double quotes keeps its blanks and bars
// and reads a doubled quote as one. Text that merely contains or begins with a quote, an unclosed
// quote, and a lone $ are kept as written. Each value is read back through WriteScriptImage and
// LoadScriptImage.
TEST(ScriptCompiler, ParameterQuoting) {
    struct Case {
        const char* line;
        std::vector<std::string> params;
    } cases[] = {
        {"Set Variable:  A  |  padded  ", {"A", "padded"}},
        {"Set Variable: A | \"  kept blanks | and bar \"", {"A", "  kept blanks | and bar "}},
        {"Set Variable: A | \"say \"\"hi\"\"\"", {"A", "say \"hi\""}},
        {"Set Variable: A | say \"hi\"", {"A", "say \"hi\""}},
        {"Evaluate Expression: \"x\" = \"y\" and $A$ < \"2\" | R",
         {"\"x\" = \"y\" and $A$ < \"2\"", "R"}},
        {"Set Variable: A | \"unclosed", {"A", "\"unclosed"}},
        {"Set Variable: A |", {"A", ""}},
        {"Set Variable: A | $", {"A", "$"}},
    };
    for (const auto& c : cases) {
        const auto r = CompileScriptSource(std::string(kSetup) + c.line + "\n", "q.qvs");
        ASSERT_TRUE(r.ok()) << c.line << ": " << r.errors.front();
        const TScriptImage back = LoadScriptImage(WriteScriptImage(r.image));
        for (size_t k = 0; k < c.params.size(); ++k)
            EXPECT_EQ(GetParameter(back, 0, k + 1), c.params[k]) << c.line;
    }
}

TEST(ScriptCompiler, BlockValidationNamesTheSourceLine) {
    struct Case {
        const char* script;
        const char* error;  // empty: valid
    } cases[] = {
        {"If: TITLE | 0 | x\nEnd\n", ""},
        {"Set Variable: A | 1\nBreak\n", "v.qvs:7: Break not allowed outside of LOOP scope"},
        {"; comment\nIf: TITLE | 0 | x\n", "v.qvs:7: Insufficient END statements"},
        {"//Label: one\nLabel: ONE\n", "v.qvs:7: LABEL re-defined: ONE"},
    };
    for (const auto& c : cases) {
        const auto r = CompileScriptSource(std::string(kSetup) + c.script, "v.qvs");
        ASSERT_TRUE(r.ok()) << c.script;
        EXPECT_EQ(ValidateCompiledScript(r.image, "v.qvs"), c.error) << c.script;
    }
}

}  // namespace
}  // namespace qv
