// The command catalogue of the authoring tools: the names the interpreter
// dispatches and the parameter blocks the compiler writes for them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "CommandCatalog.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"

namespace qv {
namespace {

// Every name the interpreter dispatches (plug-in commands aside).
const char* const kDispatchedNames[] = {
    "Evaluate Expression",
    "Mathematics",
    "If",
    "Else If",
    "Else",
    "End",
    "While",
    "Wend",
    "Repeat",
    "Until",
    "Break",
    "Continue",
    "Wizard Loop",
    "GoTo Label",
    "Label",
    "Comment",
    "Ignore",
    "Set Variable",
    "Parse String",
    "Replace String",
    "Convert Case",
    "Convert Path",
    "Extract Path",
    "Get Environment",
    "Read from Text File",
    "Write to Text File",
    "Get INI File Settings",
    "Get XML File Settings",
    "Read Registry",
    "Check Registry",
    "Get Temporary File",
    "Does File/Folder Exist",
    "Check Disk Space",
    "Get File Version",
    "Check File Version",
    "Find All Files",
    "Delete Files Recursive",
    "Get OS or SP Level",
    "Get System Settings",
    "Edit XML File",
    "Get Folder Location",
    "Terminate Install",
    "Terminate with Exit Code",
    "Reboot Computer",
    "Reboot and Resume",
    "Reboot and Login",
    "Localization Variable",
    "Run Light Mode Setup",
    "Display Dialog",
    "Hide Dialog",
    "MessageBox",
    "MessageBalloon",
    "System Tray",
    "Define Component",
    "Delete Component",
    "Set Component State",
    "Set Component Space",
    "Set Component Choice",
    "Set Component Visibility",
    "Get Component State",
    "Get Component Space",
    "Save Feature Selections",
    "Load Feature Selections",
    "Write Registry",
    "Delete Registry",
    "Create Folder",
    "Create Shortcut",
    "Advertised Shortcut",
    "Copy/Move Local Files",
    "Delete Files",
    "Edit INI File",
    "Set Environment",
    "Install Files",
    "Install Assembly",
    "Install Service",
    "Control Service",
    "Install ODBC Driver",
    "Create ODBC DSN",
    "Create File Type",
    "Advertised File Type",
    "Register Library",
    "Set 64 Bit Mode",
    "Apply Changes",
    "Apply Patch",
    "Transform Instance",
    "Is MSI Setup Installed",
    "Extract 7Zip Archive",
    "Web Media Block",
    "Create User",
    "Delete User",
    "Create Group",
    "Delete Group",
    "Create Share",
    "Delete Share",
    "Set Access Control",
    "Run Program",
    "Run Program As",
    "Terminate Program",
    "Check Process",
    "Terminate Process",
    "Check Service",
    "Schedule Task",
    "Delete Scheduled Task",
    "Create IIS Site",
    "Delete IIS Site",
    "Control IIS Site",
    "Create Virtual Folder",
    "Delete Virtual Folder",
    "Get IIS Property",
    "Set IIS Property",
    "Get IIS Site List",
    "Get IIS Site Index",
    "IIS Anonymous User",
    "Generate Native Images",
    "Run .NET Installer Class",
    "Register Assembly",
    "Remove Assemblies",
    "Create Media Center",
    "Delete Media Center",
    "Create Games Explorer",
    "Delete Games Explorer",
    "System Restore",
};

// Names the authoring tool leaves in the image that the interpreter treats as no-ops.
const char* const kAuthoringNoOps[] = {"Comment", "Ignore", "Code Folding Region",
                                       "Compiler Variable End", "Label"};

TEST(CommandCatalog, NamesAreUnique) {
    std::set<std::string> seen;
    for (const auto& t : CommandTypes()) EXPECT_TRUE(seen.insert(t.name).second) << t.name;
}

TEST(CommandCatalog, HoldsEveryDispatchedNameAndNoOp) {
    for (const char* name : kDispatchedNames) EXPECT_NE(FindCommandType(name), nullptr) << name;
    for (const char* name : kAuthoringNoOps) EXPECT_NE(FindCommandType(name), nullptr) << name;
}

TEST(CommandCatalog, HoldsNothingElse) {
    std::set<std::string> known(std::begin(kDispatchedNames), std::end(kDispatchedNames));
    known.insert(std::begin(kAuthoringNoOps), std::end(kAuthoringNoOps));
    for (const auto& t : CommandTypes()) EXPECT_TRUE(known.count(t.name)) << t.name;
}

TEST(CommandCatalog, NamesOneShortNamePerParameter) {
    for (const auto& t : CommandTypes()) {
        const auto names = ParameterNames(t);
        EXPECT_EQ(static_cast<int>(names.size()), t.parameterCount) << t.name;
        for (auto n : names) EXPECT_FALSE(n.empty()) << t.name;
    }
}

TEST(CommandCatalog, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(FindCommandType("set variable"), nullptr);
    EXPECT_EQ(FindCommandType("Set Variable "), nullptr);
    ASSERT_NE(FindCommandType("Set Variable"), nullptr);
    EXPECT_EQ(FindCommandType("Set Variable")->parameterCount, 2);
}

TEST(CommandCatalog, MarkdownTableHasOneRowPerCommand) {
    const std::string table = CommandTableMarkdown();
    EXPECT_NE(table.find("| Set Variable | 2 | 1 variable, 2 value |\n"), std::string::npos);
    EXPECT_NE(table.find("| Else | 0 | - |\n"), std::string::npos);
    size_t rows = 0;
    for (char c : table) rows += c == '\n';
    EXPECT_EQ(rows, CommandTypes().size() + 2);
}

// The setup author's guide carries the table; it must not drift from the catalogue.
TEST(CommandCatalog, AuthorGuideTableMatchesTheCatalogue) {
    std::ifstream in(QV_SOURCE_DIR "/docs/script-source.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/script-source.md is missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::string begin = "<!-- BEGIN COMMAND TABLE -->\n", end = "<!-- END COMMAND TABLE -->";
    const size_t a = doc.find(begin), b = doc.find(end);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos && a < b);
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
    ASSERT_EQ(img.CommandCount(), 5u);
    // A short block must not let a lookup run into the next command's block.
    EXPECT_EQ(GetParameter(img, 0, 1), "A");
    EXPECT_EQ(GetParameter(img, 0, 2), "");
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

TEST(ScriptCompiler, ParameterQuoting) {
    struct Case {
        const char* line;
        std::vector<std::string> params;
    } cases[] = {
        {"Set Variable:  A  |  padded  ", {"A", "padded"}},
        {"Set Variable: A | \"  kept blanks | and bar \"", {"A", "  kept blanks | and bar "}},
        {"Set Variable: A | \"say \"\"hi\"\"\"", {"A", "say \"hi\""}},
        {"Set Variable: A | say \"hi\"", {"A", "say \"hi\""}},
        {"Evaluate Expression: \"x\" = \"y\" and $A$ < \"2\" | R", {"\"x\" = \"y\" and $A$ < \"2\"", "R"}},
        {"Set Variable: A | \"unclosed", {"A", "\"unclosed"}},
        {"Set Variable: A |", {"A", ""}},
        {"Set Variable: A | $", {"A", "$"}},
    };
    for (const auto& c : cases) {
        const auto r = CompileScriptSource(std::string(kSetup) + c.line + "\n", "q.qvs");
        ASSERT_TRUE(r.ok()) << c.line << ": " << r.errors.front();
        const TScriptImage back = LoadScriptImage(WriteScriptImage(r.image));
        for (size_t k = 0; k < c.params.size(); ++k) EXPECT_EQ(GetParameter(back, 0, k + 1), c.params[k]) << c.line;
    }
}

TEST(ScriptCompiler, BlockValidationNamesTheSourceLine) {
    struct Case {
        const char* script;
        const char* error;  // empty: valid
    } cases[] = {
        {"If: TITLE | 0 | x\nEnd\n", ""},
        {"Set Variable: A | 1\nBreak\n", "v.qvs:7: Break not allowed outside of LOOP scope"},
        {"; comment\nIf: TITLE | 0 | x\n", "v.qvs: Insufficient END statements"},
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
