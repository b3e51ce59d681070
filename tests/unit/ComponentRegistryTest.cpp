// The component registry, its commands and the feature-selection file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Bitness.h"
#include "ComponentCommands.h"
#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "RunFixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Cmd;
using test::Set;

// Reads in binary mode so the CRLF line ends come back exactly as written, since the saved-file
// tests compare the whole text byte for byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The registry and the 64-bit mode are process-wide: every test starts afresh.
class Registry : public ::testing::Test {
  protected:
    // Assigns a fresh registry into the object Components() returns instead of rebinding anything.
    // The reference r below, bound once when the fixture is built, therefore keeps pointing at the
    // cleared registry. The mode goes back to Win32 so that tests checking BitnessMode start from
    // a known value.
    void SetUp() override {
        Components() = TComponentRegistry();
        SetBitnessMode("Win32");
    }
    // Bound at construction, before SetUp runs, and still valid afterwards because SetUp assigns
    // into the same object rather than replacing it.
    TComponentRegistry& r = Components();
};

// Define on a name that exists, matched without regard to case ("a" finds "A"), keeps the current
// state and only swaps the description. The default state true in the second call is ignored, as
// is the later true after the state was cleared, and names still holds one entry.
TEST_F(Registry, RedefinitionKeepsTheSelectionAndReplacesTheDescription) {
    r.Define("A", "first", false);
    r.SetState("a", true);
    r.Define("A", "second", true);
    EXPECT_TRUE(r.GetState("A"));
    EXPECT_EQ(r.DescriptionOf("a"), "second");
    r.SetState("a", false);
    r.Define("A", "third", true);
    EXPECT_FALSE(r.GetState("A"));
    EXPECT_EQ(r.names.size(), 1u);
}

// Delete matches without case and lists a name once, so the second call with "a" adds nothing. A
// deleted component reads as unselected and drops out of RequiredSize, so 1000 + 2500 becomes
// 2500. Defining it again takes it off the deleted list and brings back its old state true despite
// the false default, and the total returns to 3500.
TEST_F(Registry, DeletionHidesTheComponentUntilItIsDefinedAgain) {
    r.Define("A", "", true);
    r.Define("B", "", true);
    r.SetSpace("A", "1000");
    r.SetSpace("B", "2500");
    r.Delete("A");
    r.Delete("a");
    EXPECT_EQ(r.deleted, std::vector<std::string>{"A"});
    EXPECT_FALSE(r.GetState("A"));
    EXPECT_EQ(r.RequiredSize(), 2500);
    r.Define("A", "", false);
    EXPECT_TRUE(r.GetState("A"));  // its old state
    EXPECT_EQ(r.RequiredSize(), 3500);
    EXPECT_TRUE(r.deleted.empty());
}

// Every mutator ignores a name that was never defined. SetSpace reports false, the readers give
// false and 0, and none of the registry's lists gains an entry.
TEST_F(Registry, UndefinedNamesChangeNothing) {
    r.SetState("X", true);
    r.Delete("X");
    r.SetChoice("X", false);
    r.SetVisibility("X", false);
    EXPECT_FALSE(r.SetSpace("X", "5"));
    EXPECT_FALSE(r.GetState("X"));
    EXPECT_EQ(r.SizeOf("X"), 0);
    EXPECT_TRUE(r.names.empty() && r.deleted.empty() && r.locked.empty() && r.hidden.empty());
    EXPECT_TRUE(r.sizes.empty());
}

// sizes is a flat list of name and size-text pairs, and "BIG" from the image matches "big" and
// "Big" while holding a value above 32 bits. Setting a space for a name with no pair appends one,
// giving four entries. A size that is not a whole number, or does not fit in 64 bits, is refused
// and leaves the old value, so the total is 5368709120 + 7 = 5368709127.
TEST_F(Registry, SpacesAreSixtyFourBitAndOnlyNamesMatch) {
    r.SetImageSizes({"BIG", "5368709120"});
    r.Define("big", "", true);
    r.Define("0", "", true);  // a name equal to a size text
    EXPECT_EQ(r.SizeOf("Big"), 5368709120);
    EXPECT_TRUE(r.SetSpace("0", "7"));
    EXPECT_EQ(r.sizes, (std::vector<std::string>{"BIG", "5368709120", "0", "7"}));
    EXPECT_FALSE(r.SetSpace("big", "12abc"));
    EXPECT_FALSE(r.SetSpace("big", "99999999999999999999"));
    EXPECT_EQ(r.SizeOf("BIG"), 5368709120);
    EXPECT_EQ(r.RequiredSize(), 5368709127);
}

// SetChoice(false) and SetVisibility(false) add a name once whatever its case, and the true calls
// remove it under any case. The WithAncestors checks walk up the backslash-separated path, so
// "tools\core\deeper" is hidden through "Tools". Plain IsLocked looks only at the name itself.
// "Toolset" shares only leading letters with "Tools" and is not under it.
TEST_F(Registry, ChoiceAndVisibilityListsHoldNoDuplicatesAndReachDescendants) {
    r.Define("Tools", "", true);
    r.Define("Tools\\Core", "", true);
    r.SetChoice("Tools", false);
    r.SetChoice("TOOLS", false);
    r.SetVisibility("Tools", false);
    r.SetVisibility("tools", false);
    EXPECT_EQ(r.locked.size(), 1u);
    EXPECT_EQ(r.hidden.size(), 1u);
    EXPECT_TRUE(r.IsLockedWithAncestors("Tools\\Core"));
    EXPECT_FALSE(r.IsLocked("Tools\\Core"));
    EXPECT_TRUE(r.IsHiddenWithAncestors("tools\\core\\deeper"));
    EXPECT_FALSE(r.IsHiddenWithAncestors("Toolset"));
    r.SetChoice("tools", true);
    r.SetVisibility("Tools", true);
    EXPECT_TRUE(r.locked.empty());
    EXPECT_TRUE(r.hidden.empty());
}

// Below 1048576 the count stays in bytes; from there it is shown in KB, and from 1073741824 in MB,
// with the division truncating. For example, 1073741823 / 1024 is 1048575.999, shown as 1,048,575
// KB, and 5368709120 / 1048576 is 5,120 MB. Negative values, even INT64_MIN, stay in bytes with
// their sign and commas.
TEST(SizeText, GroupsDigitsAndPicksTheUnit) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1048575, "1,048,575 bytes"},
        {1048576, "1,024 KB"},
        {1073741823, "1,048,575 KB"},
        {1073741824, "1,024 MB"},
        {5368709120, "5,120 MB"},
        {-1500, "-1,500 bytes"},
        {INT64_MIN, "-9,223,372,036,854,775,808 bytes"},
    };
    // Streaming c.bytes names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    // The three extra arguments are the unit words; 2048 stays in bytes, so the first of them
    // replaces "bytes".
    EXPECT_EQ(SizeText(2048, "Bytes", "Ko", "Mo"), "2,048 Bytes");
}

// The whole list is read back in order, so "Toolset" comes first here: its own
// item would otherwise set it again after the "Tools" item.
TEST_F(Registry, FlatListReadBackSpreadsToNamesThatStartWithTheItem) {
    // CheckListFill gives one item per top-level component, in definition order. It leaves out the
    // predefined component, hidden ones and names with a backslash, so eight definitions yield
    // three items.
    r.Define(kPredefinedComponent, "", true);
    for (const char* name : {"Toolset", "Tools", "Tools\\Docs", "Tools\\Core", "Other"})
        r.Define(name, "", true);
    r.Define("Hidden", "", true);
    r.SetVisibility("Hidden", false);
    r.SetChoice("Tools\\Core", false);

    std::vector<TCheckItem> items = r.CheckListFill();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Toolset");
    EXPECT_EQ(items[1].text, "Tools");
    EXPECT_EQ(items[2].text, "Other");

    // Unticking "Tools" clears every component whose name begins with that text, reaching
    // "Toolset" and "Tools\Docs" as well as "Tools" itself.
    items[1].checked = false;
    r.CheckListReadBack(items);
    EXPECT_FALSE(r.GetState("Tools"));
    EXPECT_FALSE(r.GetState("Toolset"));
    EXPECT_FALSE(r.GetState("Tools\\Docs"));
    EXPECT_TRUE(r.GetState("Tools\\Core"));  // locked
    EXPECT_TRUE(r.GetState("Other"));
    // The last matching component decides the item's mark: the locked one snaps back.
    EXPECT_TRUE(items[1].checked);
    EXPECT_TRUE(items[2].checked);
}

TEST_F(Registry, FlatListItemStaysTickedWhenItsComponentIsLocked) {
    for (const char* name : {"Toolset", "Tools", "Tools\\Docs", "Tools\\Core"})
        r.Define(name, "", true);
    // Locking "Tools" also locks both of its children through their ancestor, but not "Toolset".
    // Reading back the unticked item therefore clears only "Toolset", and the item comes back
    // ticked because its mark follows a match that is still selected.
    r.SetChoice("Tools", false);
    std::vector<TCheckItem> items = r.CheckListFill();
    ASSERT_EQ(items.size(), 2u);
    items[1].checked = false;
    r.CheckListReadBack(items);
    EXPECT_TRUE(r.GetState("Tools"));
    EXPECT_TRUE(r.GetState("Tools\\Docs"));
    EXPECT_FALSE(r.GetState("Toolset"));  // not a descendant, merely the same start
    EXPECT_TRUE(items[1].checked);
}

// TreeFill builds one node per path segment, parents before children, with parent as an index into
// the result or -1 for a root. "app\Help" shares the "App" node despite its case. Hidden "Extras"
// takes "Extras\Secret" with it, and the deleted and predefined components give no node. data is
// the component's place in names plus one: "App" sits at index 2 and carries 3, while
// "App\Help\Pictures" sits at index 1 and carries 2. image follows the state, 1 for the selected
// "App" and 0 for "Pictures".
TEST_F(Registry, TreeHasOneNodePerSegment) {
    r.Define(kPredefinedComponent, "", true);
    r.Define("App\\Help\\Pictures", "", false);
    r.Define("App", "", true);
    r.Define("app\\Help", "", true);
    r.Define("Extras", "", false);
    r.Define("Extras\\Secret", "", true);
    r.Define("Gone", "", true);
    r.SetVisibility("Extras", false);
    r.Delete("Gone");
    const std::vector<TTreeNode> nodes = r.TreeFill();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].text, "App");
    EXPECT_EQ(nodes[0].parent, -1);
    EXPECT_EQ(nodes[0].image, 1);
    EXPECT_EQ(nodes[0].data, 3u);
    EXPECT_EQ(nodes[1].text, "Help");
    EXPECT_EQ(nodes[1].parent, 0);
    EXPECT_EQ(nodes[1].data, 4u);
    EXPECT_EQ(nodes[2].text, "Pictures");
    EXPECT_EQ(nodes[2].parent, 1);
    EXPECT_EQ(nodes[2].image, 0);
    EXPECT_EQ(nodes[2].data, 2u);
}

// ---- the commands ----

class RememberingHost : public test::RecordingHost {
  public:
    // Sends remembered variable names to the registry so the tests can read r.remembered after a
    // run.
    void RememberVariable(std::string_view name) override { Components().Remember(name); }
};

// Wires a script run to the process-wide registry. store is declared before vars so it is built
// first, since vars is constructed from it.
struct ComponentRun {
    TVariableManager store;
    ScriptVariables vars{store};
    RememberingHost host;
    TDispatchTable dispatch;

    ComponentRun() {
        RegisterDataCommands(dispatch);
        RegisterComponentCommands(dispatch);
    }
    // The fixture commands pass through test::RoundTrip before running, so each run executes the
    // image that RoundTrip returns.
    void Run(const std::vector<test::FixtureCommand>& commands) {
        const TScriptImage image = test::RoundTrip(test::MakeImage(commands));
        RunScript(image, vars, host, dispatch, "C:\\support\\setup.msi");
    }
    // Tests read names in upper case while the scripts may write them in lower case ("docsize" is
    // read back as "DOCSIZE"), so this lookup finds a variable whatever case it was written in.
    std::string Get(const std::string& name) const { return vars.GetVariable(name); }
};

// Parameters are expanded before use: "$SEL$" gives "true", "-1" also selects, and "no" does not.
// A result given as "$TOTAL$" lands in TOTAL. With an empty name, Get Component Space adds up the
// selected components only, Main 1000 + Extra 2500 = 3500, leaving out the unselected Doc's 7.
// States come back as TRUE or FALSE, and an unknown name gives FALSE and 0 rather than an error.
TEST_F(Registry, CommandsExpandTheirParametersAndWriteResults) {
    ComponentRun f;
    f.Run({Set("SEL", "true"), Cmd("Define Component", {"Main", "$SEL$", "The main part"}),
           Cmd("Define Component", {"Extra", "-1", ""}), Cmd("Define Component", {"Doc", "no", ""}),
           Cmd("Set Component Space", {"Main", "1000"}),
           Cmd("Set Component Space", {"Extra", "2500"}), Cmd("Set Component Space", {"Doc", "7"}),
           Cmd("Get Component Space", {"", "$TOTAL$"}),
           Cmd("Get Component Space", {"doc", "docsize"}),
           Cmd("Get Component State", {"Doc", "DOCSTATE"}),
           Cmd("Set Component State", {"Doc", "TRUE"}),
           Cmd("Get Component State", {"Doc", "DOCSTATE2"}),
           Cmd("Get Component State", {"Nothing", "NOSTATE"}),
           Cmd("Get Component Space", {"Nothing", "NOSPACE"}),
           Cmd("Set Component Choice", {"Main", "FALSE"}),
           Cmd("Set Component Visibility", {"Extra", "FALSE"}), Cmd("Delete Component", {"Doc"})});
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_EQ(f.Get("TOTAL"), "3500");
    EXPECT_EQ(f.Get("DOCSIZE"), "7");
    EXPECT_EQ(f.Get("DOCSTATE"), "FALSE");
    EXPECT_EQ(f.Get("DOCSTATE2"), "TRUE");
    EXPECT_EQ(f.Get("NOSTATE"), "FALSE");
    EXPECT_EQ(f.Get("NOSPACE"), "0");
    EXPECT_EQ(r.DescriptionOf("main"), "The main part");
    EXPECT_EQ(r.locked, std::vector<std::string>{"Main"});
    EXPECT_EQ(r.hidden, std::vector<std::string>{"Extra"});
    EXPECT_EQ(r.deleted, std::vector<std::string>{"Doc"});
}

// A host whose setup language turns "Main" into "Principal" and descriptions
// into upper case.
class TranslatingHost : public RememberingHost {
  public:
    // Returns "Principal" for the text "Main" at index 1, wraps any text at index 2 in square
    // brackets, and leaves everything else as given.
    std::string TranslateParameter(std::string_view text, std::string_view, int index) override {
        if (index == 1 && text == "Main") return "Principal";
        if (index == 2) return "[" + std::string(text) + "]";
        return std::string(text);
    }
};

TEST_F(Registry, WithASetupLanguageNamesAndDescriptionsAreTranslated) {
    // The image's size is keyed by the untranslated name in upper case, yet after the run a lookup
    // of "Principal" still reports 500. The stored name and description come from the host's
    // translation.
    r.SetImageSizes({"MAIN", "500"});
    TVariableManager store;
    ScriptVariables vars(store);
    TranslatingHost host;
    TDispatchTable dispatch;
    RegisterDataCommands(dispatch);
    RegisterComponentCommands(dispatch);
    const TScriptImage image = test::RoundTrip(test::MakeImage(
        {Set("LANGUAGE", "French"), Cmd("Define Component", {"Main", "TRUE", "main part"}),
         Cmd("Get Component State", {"Main", "STATE"}),
         Cmd("Get Component Space", {"Principal", "SIZE"})}));
    RunScript(image, vars, host, dispatch, "C:\\support\\setup.msi");
    EXPECT_EQ(r.names, std::vector<std::string>{"Principal"});
    EXPECT_EQ(r.DescriptionOf("Principal"), "[main part]");
    EXPECT_EQ(vars.GetVariable("STATE"), "TRUE");  // "Main" reaches "Principal" too
    EXPECT_EQ(vars.GetVariable("SIZE"), "500");    // the untranslated name's size
}

// installedBase is taken off the total of the selected spaces: 1000 + 2500 - 1000 = 2500.
TEST_F(Registry, SpaceOfAMaintenanceRunLeavesOutWhatIsInstalled) {
    r.installedBase = 1000;
    ComponentRun f;
    f.Run({Cmd("Define Component", {"A", "TRUE", ""}), Cmd("Define Component", {"B", "TRUE", ""}),
           Cmd("Set Component Space", {"A", "1000"}), Cmd("Set Component Space", {"B", "2500"}),
           Cmd("Get Component Space", {"", "NEED"})});
    EXPECT_EQ(f.Get("NEED"), "2500");
}

// The command takes three flags, for Win32, ia64 and x64, and the last one that reads as true sets
// the mode, with "-1" counting as true. So TRUE, TRUE, "" gives ia64, and with no true flag the
// mode stays as it was.
TEST_F(Registry, Set64BitModeTakesTheLastTrueFlag) {
    const struct {
        const char *win32, *ia64, *x64, *mode;
    } cases[] = {
        {"TRUE", "", "", "Win32"},    {"", "TRUE", "", "ia64"},  {"", "", "TRUE", "x64"},
        {"TRUE", "TRUE", "", "ia64"}, {"", "TRUE", "-1", "x64"}, {"", "", "", "ia64"},
    };
    SetBitnessMode("ia64");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Reset before each case so that the all-empty case shows the mode left at ia64 rather
        // than one carried over from the case before.
        SetBitnessMode("ia64");
        ComponentRun f;
        f.Run({Cmd("Set 64 Bit Mode", {c.win32, c.ia64, c.x64})});
        EXPECT_EQ(BitnessMode(), c.mode);
    }
}

// ---- the feature-selection file ----

class SelectionFile : public Registry {
  protected:
    // Named after the running test, read when the fixture object is built, so each test gets its
    // own folder under gtest's temporary directory.
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("qv-selection-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears whatever an earlier run of the same test may have left before creating the folder.
    void SetUp() override {
        Registry::SetUp();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const std::string& name) const { return (dir / name).string(); }
};

// The saved text holds six lists, each ended by a "$" line: names, states, deleted, hidden,
// locked, then name and size pairs, with 0 for components given no space. Next come TARGETDIR,
// ALLUSERS, STARTMENU and an empty fourth line, then the remembered variables as name and value
// pairs, then ZEPH64WOW with the mode, OVERRIDECACHE and NATIVE_ENGINE. A variable set with the
// "$ZEPH$ZEPH$TRUE" suffix is remembered under its bare name and listed once, with its last value.
// The override turns "$CRLF$" into a line break, which is saved back as "$NEWLINE$". The name
// ending in lower-case "true" does not appear.
TEST_F(SelectionFile, SaveWritesTheListsFoldersVariablesAndMode) {
    ComponentRun f;
    f.vars.SetOverrideList({"CRLF", "\r\n"});
    f.Run({Cmd("Define Component", {"Core", "TRUE", "core files"}),
           Cmd("Define Component", {"Tools", "FALSE", ""}),
           Cmd("Define Component", {"Tools\\Docs", "TRUE", ""}),
           Cmd("Set Component Space", {"Core", "1000"}), Cmd("Delete Component", {"Tools\\Docs"}),
           Cmd("Set Component Visibility", {"Tools", "FALSE"}),
           Cmd("Set Component Choice", {"Core", "FALSE"}), Set("TARGETDIR", "C:\\App\\"),
           Set("ALLUSERS", "1"), Set("STARTMENU", "App"),
           Set("NOTE$ZEPH$ZEPH$TRUE", "line one$NEWLINE$line two"),
           Set("NOTE$ZEPH$ZEPH$TRUE", "first$CRLF$second"), Set("OTHER$ZEPH$ZEPH$true", "x"),
           Set("OVERRIDECACHE", "D:\\Cache\\"), Set("NATIVE_ENGINE", "TRUE"),
           Cmd("Set 64 Bit Mode", {"", "", "TRUE"}),
           Cmd("Save Feature Selections", {File("sel.txt")})});
    ASSERT_TRUE(f.host.errors.empty()) << f.host.errors[0];
    EXPECT_EQ(ReadAll(dir / "sel.txt"),
              "Core\r\nTools\r\nTools\\Docs\r\n$\r\n"
              "TRUE\r\nFALSE\r\nTRUE\r\n$\r\n"
              "Tools\\Docs\r\n$\r\n"
              "Tools\r\n$\r\n"
              "Core\r\n$\r\n"
              "Core\r\n1000\r\nTools\r\n0\r\nTools\\Docs\r\n0\r\n$\r\n"
              "C:\\App\\\r\n1\r\nApp\r\n\r\n"
              "NOTE\r\nfirst$NEWLINE$second\r\n"
              "ZEPH64WOW\r\nx64\r\n"
              "OVERRIDECACHE\r\nD:\\Cache\\\r\n"
              "NATIVE_ENGINE\r\nTRUE\r\n");
}

// A merge load changes only components this run defined. "Dropped" is not added and "New" keeps
// TRUE, while "core" takes the file's TRUE and keeps its own spelling in names. The locked and
// hidden lists are replaced by the file's, so "New" is visible again. The folder lines, the
// remembered NOTE and the x64 mode are restored, and the missing second file passes without an
// error.
TEST_F(SelectionFile, MergeLoadRestoresStatesOfDefinedComponentsFoldersAndVariables) {
    const std::string path = File("sel.txt");
    {
        ComponentRun first;
        first.Run({Cmd("Define Component", {"Core", "TRUE", ""}),
                   Cmd("Define Component", {"Dropped", "TRUE", ""}),
                   Cmd("Define Component", {"Tools", "FALSE", ""}),
                   Cmd("Set Component Choice", {"Core", "FALSE"}), Set("TARGETDIR", "C:\\App\\"),
                   Set("ALLUSERS", "1"), Set("STARTMENU", "App"),
                   Set("NOTE$ZEPH$ZEPH$TRUE", "kept"), Cmd("Set 64 Bit Mode", {"", "", "TRUE"}),
                   Cmd("Save Feature Selections", {path})});
    }
    // SetUp ran once for the whole test, so the registry and mode are cleared here by hand to make
    // the second run start as a new process would.
    Components() = TComponentRegistry();
    SetBitnessMode("Win32");
    ComponentRun second;
    second.Run({Cmd("Define Component", {"core", "FALSE", ""}),
                Cmd("Define Component", {"Tools", "TRUE", ""}),
                Cmd("Define Component", {"New", "TRUE", ""}),
                Cmd("Set Component Visibility", {"New", "FALSE"}),
                Cmd("Load Feature Selections", {path}),
                Cmd("Load Feature Selections", {File("missing.txt")}),
                Cmd("Get Component State", {"Core", "CORE"}),
                Cmd("Get Component State", {"Tools", "TOOLS"}),
                Cmd("Get Component State", {"New", "NEW"})});
    ASSERT_TRUE(second.host.errors.empty());
    EXPECT_EQ(second.Get("CORE"), "TRUE");
    EXPECT_EQ(second.Get("TOOLS"), "FALSE");
    EXPECT_EQ(second.Get("NEW"), "TRUE");
    EXPECT_EQ(r.names, (std::vector<std::string>{"core", "Tools", "New"}));
    EXPECT_EQ(r.locked, std::vector<std::string>{"Core"});
    EXPECT_TRUE(r.hidden.empty());  // replaced by the file's list
    EXPECT_EQ(second.Get("TARGETDIR"), "C:\\App\\");
    EXPECT_EQ(second.Get("ALLUSERS"), "1");
    EXPECT_EQ(second.Get("STARTMENU"), "App");
    EXPECT_EQ(second.Get("NOTE"), "kept");
    EXPECT_EQ(r.remembered, std::vector<std::string>{"NOTE"});
    EXPECT_EQ(BitnessMode(), "x64");
}

// A direct load appends the file's lists instead of matching names, so names becomes "Core" twice
// plus "Plugin", with states TRUE (the existing one), FALSE and TRUE. The fourth line after
// STARTMENU and the mode after ZEPH64WOW are handed back in the result.
TEST_F(SelectionFile, DirectLoadAppendsTheListsAndKeepsTheFourthLine) {
    TVariableManager store;
    ScriptVariables vars(store);
    r.Define("Core", "", true);
    r.SetSpace("Core", "10");
    const TLoadedSelection loaded = ApplyFeatureSelectionText(
        "Core\r\nPlugin\r\n$\r\nFALSE\r\nTRUE\r\n$\r\n$\r\nPlugin\r\n$\r\n$\r\nPlugin\r\n20\r\n$"
        "\r\n"
        "C:\\App\\\r\n\r\n\r\nC:\\DATA~1\\\r\nZEPH64WOW\r\nia64\r\n",
        r, vars, TSelectionLoad::Direct);
    EXPECT_EQ(loaded.fourthLine, "C:\\DATA~1\\");
    EXPECT_EQ(loaded.mode, "ia64");
    EXPECT_EQ(r.names, (std::vector<std::string>{"Core", "Core", "Plugin"}));
    EXPECT_EQ(r.states, (std::vector<std::string>{"TRUE", "FALSE", "TRUE"}));
    EXPECT_EQ(r.hidden, std::vector<std::string>{"Plugin"});
    EXPECT_EQ(r.SizeOf("Plugin"), 20);
    EXPECT_EQ(vars.GetVariable("TARGETDIR"), "C:\\App\\");
}

// The image's sizes come first; an installed instance's sizes add only names
// that have none, so the lists saved again do not grow from run to run.
TEST_F(SelectionFile, DirectLoadAddsSizesOnlyForNamesWithoutOne) {
    // File pairs for names that already have a size are skipped without regard to case. "Core" 10
    // and "docs" 5 lose to the image's 1000 and 0, and "Extra" 7 is added. "EXTRA" 8 then finds
    // "Extra" and is dropped, leaving six entries.
    TVariableManager store;
    ScriptVariables vars(store);
    r.SetImageSizes({"CORE", "1000", "DOCS", "0"});
    ApplyFeatureSelectionText(
        "Core\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n"
        "Core\r\n10\r\ndocs\r\n5\r\nExtra\r\n7\r\nEXTRA\r\n8\r\n$\r\n"
        "C:\\App\\\r\n\r\n\r\n\r\n",
        r, vars, TSelectionLoad::Direct);
    EXPECT_EQ(r.sizes, (std::vector<std::string>{"CORE", "1000", "DOCS", "0", "Extra", "7"}));
    EXPECT_EQ(r.SizeOf("core"), 1000);
    EXPECT_EQ(r.SizeOf("Extra"), 7);
}

// A rename over the old file: one step on POSIX, as the engine's move is on Windows.
bool RenameOver(const std::string& from, const std::string& to) {
    // std::rename gives 0 on success; the update receives this function as its way to put the new
    // file in place.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The update copies the six lists and the four folder lines from the file as they stand, even
// though this run defines "B", and rewrites only what follows. This run's remembered FRESH
// replaces STALE, the mode becomes the x64 passed in, and OVERRIDECACHE and NATIVE_ENGINE are
// written from the variables, empty where unset. No file remains at the path plus ".dat", and a
// missing file yields false without creating one.
TEST_F(SelectionFile, UpdateKeepsTheSelectionAndRefreshesTheVariables) {
    const std::string path = File("instance.dat");
    std::ofstream(path, std::ios::binary)
        << "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\nA\r\n5\r\n$\r\nC:\\Old\\\r\n1\r\nGroup\r\n"
           "C:\\DATA~1\\\r\nSTALE\r\nold\r\nZEPH64WOW\r\nWin32\r\n";
    TVariableManager store;
    ScriptVariables vars(store);
    vars.SetVariable("TARGETDIR", "C:\\New\\", "test");
    vars.SetVariable("FRESH", "new", "test");
    vars.SetVariable("NATIVE_ENGINE", "TRUE", "test");
    r.Define("B", "", false);
    r.Remember("FRESH");
    EXPECT_TRUE(UpdateFeatureSelections(path, r, vars, "x64", RenameOver));
    EXPECT_EQ(ReadAll(path),
              "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\nA\r\n5\r\n$\r\nC:\\Old\\\r\n1\r\nGroup\r\n"
              "C:\\DATA~1\\\r\nFRESH\r\nnew\r\nZEPH64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\n"
              "NATIVE_ENGINE\r\nTRUE\r\n");
    EXPECT_FALSE(fs::exists(path + ".dat"));
    EXPECT_FALSE(UpdateFeatureSelections(File("none.dat"), r, vars, "x64", RenameOver));
    EXPECT_FALSE(fs::exists(File("none.dat")));
}

// A replacement that fails leaves the old file whole and nothing beside it.
TEST_F(SelectionFile, UpdateThatCannotReplaceKeepsTheOldFile) {
    // This minimal file still has all six lists, so the update gets as far as the replace step,
    // and the callback's false is what raises EFeatureSelectionFile.
    const std::string path = File("setup.dat");
    const std::string old =
        "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\Old\\\r\n1\r\nG\r\n\r\n";
    std::ofstream(path, std::ios::binary) << old;
    TVariableManager store;
    ScriptVariables vars(store);
    r.Remember("FRESH");
    EXPECT_THROW(
        UpdateFeatureSelections(path, r, vars, "x64",
                                [](const std::string&, const std::string&) { return false; }),
        EFeatureSelectionFile);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_FALSE(fs::exists(path + ".dat"));
}

// An installed file without its six lists is not rewritten: the update would
// copy the damage on and make it look like a file the engine wrote.
TEST_F(SelectionFile, UpdateLeavesAFileWithoutItsSixListsAlone) {
    // The text holds two "$" lines before "not a list", so the error counts 2 of 6 lists and names
    // the file's path.
    const std::string path = File("setup.dat");
    const std::string damaged = "A\r\n$\r\nTRUE\r\n$\r\nnot a list\r\n";
    std::ofstream(path, std::ios::binary) << damaged;
    TVariableManager store;
    ScriptVariables vars(store);
    r.Remember("FRESH");
    try {
        UpdateFeatureSelections(path, r, vars, "x64", RenameOver);
        ADD_FAILURE() << "a damaged file was updated";
    } catch (const EFeatureSelectionFile& e) {
        EXPECT_NE(std::string(e.what()).find("ends after 2 of its 6 lists"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(path), damaged);
    EXPECT_FALSE(fs::exists(path + ".dat"));
}

// The fixture's file ends after three lists, so the load is reported as one run-time error and the
// script stops, never setting AFTER. Core stays unselected and TARGETDIR keeps C:\Keep\, so the
// lists read before the end were not applied.
TEST_F(SelectionFile, ATruncatedFileIsARunTimeErrorAndChangesNothing) {
    ComponentRun f;
    f.Run({Cmd("Define Component", {"Core", "FALSE", ""}), Set("TARGETDIR", "C:\\Keep\\"),
           Cmd("Load Feature Selections", {QV_FIXTURES_DIR "/selection-truncated.txt"}),
           Set("AFTER", "ran")});
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_NE(
        f.host.errors[0].find("is not a feature-selection file: it ends after 3 of its 6 lists"),
        std::string::npos)
        << f.host.errors[0];
    EXPECT_FALSE(r.GetState("Core"));
    EXPECT_EQ(f.Get("TARGETDIR"), "C:\\Keep\\");
    EXPECT_EQ(f.Get("AFTER"), "");
}

TEST_F(SelectionFile, AHandEditedFileLoadsWhatItSaysAndSkipsWhatItCannotMean) {
    // The mode starts at x64 so that the file's unknown mode can be seen to leave it unchanged.
    SetBitnessMode("x64");
    ComponentRun f;
    f.Run({Cmd("Define Component", {"Core", "FALSE", ""}),
           Cmd("Define Component", {"Tools", "FALSE", ""}),
           Cmd("Define Component", {"Tools\\Docs", "TRUE", ""}),
           Cmd("Load Feature Selections", {QV_FIXTURES_DIR "/selection-edited.txt"}),
           Cmd("Get Component State", {"Core", "CORE"}),
           Cmd("Get Component State", {"Tools", "TOOLS"}),
           Cmd("Get Component State", {"Tools\\Docs", "DOCS"})});
    ASSERT_TRUE(f.host.errors.empty()) << f.host.errors[0];
    EXPECT_EQ(f.Get("CORE"), "TRUE");   // "true"
    EXPECT_EQ(f.Get("TOOLS"), "TRUE");  // "-1"
    EXPECT_EQ(f.Get("DOCS"), "FALSE");  // no state in the file, but deleted there
    EXPECT_EQ(r.states[2], "TRUE");     // its state was left alone
    EXPECT_EQ(r.locked, std::vector<std::string>{"Core"});
    EXPECT_EQ(f.Get("TARGETDIR"), "C:\\Edited\\");
    EXPECT_EQ(f.Get("STARTMENU"), "Program Group");
    EXPECT_EQ(f.Get("EDITOR"), "vi");
    EXPECT_EQ(f.Get("OVERRIDECACHE"), "C:\\Cache\\");
    EXPECT_EQ(f.Get("LATE"), "last");
    // DANGLING is not created at all, not even as an empty variable.
    EXPECT_FALSE(f.store.Exists("DANGLING"));
    EXPECT_EQ(r.remembered, (std::vector<std::string>{"EDITOR", "LATE"}));
    EXPECT_EQ(BitnessMode(), "x64");  // "x65" is no mode
}

// The folder in the path does not exist, so the save fails as a run-time error with "Cannot write
// the file" and the script stops before setting AFTER.
TEST_F(SelectionFile, AFileThatCannotBeWrittenIsARunTimeError) {
    ComponentRun f;
    f.Run({Cmd("Save Feature Selections", {File("no-such-folder/sel.txt")}), Set("AFTER", "ran")});
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_NE(f.host.errors[0].find("Cannot write the file"), std::string::npos);
    EXPECT_EQ(f.Get("AFTER"), "");
}

}  // namespace
}  // namespace qv
