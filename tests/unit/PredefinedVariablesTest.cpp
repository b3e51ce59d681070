// The predefined variables: their order, their values, and the override rule.
#include <gtest/gtest.h>

#include <functional>

#include "CommandLine.h"
#include "PredefinedNames.h"
#include "PredefinedVariables.h"
#include "ResumeEntry.h"
#include "RunFixture.h"

namespace qv {
namespace {

using namespace test;

// Steps that record what the store holds when each is called.
class RecordingSteps : public TInitializationSteps {
  public:
    // Each hook runs at the start of its step, before that step writes anything, so a test can
    // look at the store at exactly that point; an empty hook is skipped.
    std::function<void()> atBootstrap, atMainBlock, atLanguage;
    // What SingleInstanceTaken reports; true makes InitializePredefinedVariables return false
    // before the initialization table runs.
    bool taken = false;
    std::string language;

    // The hook runs first, so it sees what the pre-initialization left; only then does the
    // bootstrap write PRODUCTCODE and TARGETDIR, whose values the later checks look for.
    void Bootstrap(ScriptVariables& vars) override {
        if (atBootstrap) atBootstrap();
        vars.SetVariable("PRODUCTCODE", "{P}", "Bootstrap");
        vars.SetVariable("TARGETDIR", "C:\\Program Files\\Product\\", "Bootstrap");
    }
    void MainBlockStarts() override {
        if (atMainBlock) atMainBlock();
    }
    bool SingleInstanceTaken() override { return taken; }
    std::string Title() override { return "Product"; }
    std::string ChooseLanguage(ScriptVariables&) override {
        if (atLanguage) atLanguage();
        return language;
    }
    // Fixed texts, so DATE and TIME can be compared exactly in InitialValues.
    std::string DateText() override { return "12/12/2026"; }
    std::string TimeText() override { return "19:15:09"; }
};

// Fixed run facts: tickCount 4242 shows up as ZEPH_LastActiveTick and packagePath as MSIFILE.
TRunFacts Facts() {
    TRunFacts f;
    f.exePath = "C:\\media\\setup.exe";
    f.engineFolder = "C:\\media\\";
    f.tempFolder = "C:\\temp\\";
    f.supportFolder = "C:\\temp\\vro1\\";
    f.packagePath = "C:\\temp\\vro1\\setup.msi";
    f.version = "1.2.3";
    f.company = "Maker";
    f.userName = "Owner";
    f.userCompany = "Org";
    f.administrator = true;
    f.tickCount = 4242;
    return f;
}

// The start-up and the list of predefined names (which the block check and the
// script check read) agree: every variable the start-up sets is on the list.
TEST(PredefinedVariables, EveryNameSetIsOnTheList) {
    TVariableManager store;
    ScriptVariables vars(store);
    RecordingSteps steps;
    ASSERT_TRUE(InitializePredefinedVariables(vars, Facts(), steps));
    std::vector<std::string> all;
    // GetAll fills the vector with names and values in turn, which is why the loop below steps by
    // two and reads only the even entries as names.
    ASSERT_GT(store.GetAll(all), 60u);
    for (size_t i = 0; i < all.size(); i += 2) EXPECT_TRUE(IsPredefinedName(all[i])) << all[i];
    EXPECT_FALSE(IsPredefinedName("MYVARIABLE"));
    EXPECT_TRUE(IsPredefinedName("zeph_thProgress"));
}

TEST(PredefinedVariables, OrderOfInitialization) {
    TVariableManager store;
    ScriptVariables vars(store);
    // The list is flat name, value pairs: TITLE gets "From the command line", but only after the
    // language is chosen.
    vars.SetOverrideList({"TITLE", "From the command line"});
    RecordingSteps steps;
    steps.language = "German";
    // Runs before the bootstrap writes: the progress state and pre-initialization values already
    // exist (TARGETDIR is defined, STARTMENU takes the title), while nothing from the table is set
    // yet.
    steps.atBootstrap = [&] {
        // The progress state and the pre-initialization come first ...
        EXPECT_EQ(vars.GetVariable("ZEPH_thMax"), "100");
        EXPECT_EQ(vars.GetVariable("ZEPH_LastActiveTick"), "4242");
        EXPECT_TRUE(vars.IsDefined("TARGETDIR"));
        EXPECT_EQ(vars.GetVariable("STARTMENU"), "Product");
        EXPECT_EQ(vars.GetVariable("ALLUSERS"), "TRUE");
        // ... the initialization table after the bootstrap.
        EXPECT_FALSE(vars.IsDefined("ZEPH_TIMEOUT"));
        EXPECT_FALSE(vars.IsDefined("MSIFILE"));
    };
    // The main block (the log's "<zeph>") opens after the bootstrap, before the table.
    bool mainBlock = false;
    // Between the bootstrap and the table: PRODUCTCODE is set but ZEPH_TIMEOUT is not.
    steps.atMainBlock = [&] {
        mainBlock = true;
        EXPECT_EQ(vars.GetVariable("PRODUCTCODE"), "{P}");
        EXPECT_FALSE(vars.IsDefined("ZEPH_TIMEOUT"));
    };
    // The table has run (MSIFILE is set), but LANGUAGE is still empty and TITLE not yet
    // overridden.
    steps.atLanguage = [&] {
        EXPECT_TRUE(mainBlock);
        EXPECT_EQ(vars.GetVariable("MSIFILE"), "C:\\temp\\vro1\\setup.msi");
        EXPECT_EQ(vars.GetVariable("LANGUAGE"), "");
        EXPECT_EQ(vars.GetVariable("TITLE"), "Product");  // overrides come last
    };
    EXPECT_TRUE(InitializePredefinedVariables(vars, Facts(), steps));
    EXPECT_EQ(vars.GetVariable("LANGUAGE"), "German");
    EXPECT_EQ(vars.GetVariable("TITLE"), "From the command line");
    // The table keeps the bootstrap's TARGETDIR rather than writing its own.
    EXPECT_EQ(vars.GetVariable("TARGETDIR"), "C:\\Program Files\\Product\\");  // the bootstrap's
}

// With the instance taken, the bootstrap has run (PRODUCTCODE is defined) but the table has not
// (no ZEPH_TIMEOUT).
TEST(PredefinedVariables, SingleInstanceEndsBeforeTheInitializationTable) {
    TVariableManager store;
    ScriptVariables vars(store);
    RecordingSteps steps;
    steps.taken = true;
    EXPECT_FALSE(InitializePredefinedVariables(vars, Facts(), steps));
    EXPECT_TRUE(vars.IsDefined("PRODUCTCODE"));
    EXPECT_FALSE(vars.IsDefined("ZEPH_TIMEOUT"));
}

TEST(PredefinedVariables, InitialValues) {
    TVariableManager store;
    ScriptVariables vars(store);
    RecordingSteps steps;
    TRunFacts facts = Facts();
    // Silent decides NATIVE_ERROR: ABORT here, PROMPT once silent is false.
    facts.silent = true;
    facts.logPath = "C:\\setup.log";
    facts.commandLineTail = "/s /l=C:\\setup.log";
    ASSERT_TRUE(InitializePredefinedVariables(vars, facts, steps));
    const std::pair<const char*, const char*> expected[] = {
        {"ZEPH_TIMEOUT", "10"},
        {"NATIVE_ENGINE", "FALSE"},
        {"NATIVE_ERROR", "ABORT"},  // a silent run cannot ask: a failed change stops it
        {"IISHOST", "localhost"},
        {"EXEFILE", "C:\\media\\setup.exe"},
        {"EXEDIR", "C:\\media\\"},
        {"ROOTDIR", "C:\\media\\"},
        {"USERNAME", "Owner"},
        {"USERCOMPANY", "Org"},
        {"VERSION", "1.2.3"},
        {"COMPANY", "Maker"},
        {"TITLE", "Product"},
        {"SILENT", "TRUE"},
        {"LOGGED", "C:\\setup.log"},
        {"CMDLINE", "/s /l=C:\\setup.log"},
        {"SETUPPATH", "$EXEDIR$"},
        {"NEWLINE", "\r\n"},
        {"WIZARD", "NEXT"},
        {"REBOOTNOW", "OK"},
        {"DATE", "12/12/2026"},
        {"TIME", "19:15:09"},
        {"TEMPDIR", "C:\\temp\\"},
        {"SUPPORTDIR", "C:\\temp\\vro1\\"},
        {"ABORTONERROR", "TRUE"},
        {"MODIFY", "TRUE"},
        {"GLASS", "FALSE"},
        {"ZEPH_IsCancelled", "FALSE"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(vars.GetVariable(name), value) << name;
    EXPECT_EQ(vars.ExpandText("$SETUPPATH$"), "C:\\media\\");
    // An interactive run asks the user.
    facts.silent = false;
    // Running the start-up again on the same store rewrites NATIVE_ERROR, so a second run does not
    // keep the first run's value.
    ASSERT_TRUE(InitializePredefinedVariables(vars, facts, steps));
    EXPECT_EQ(vars.GetVariable("NATIVE_ERROR"), "PROMPT");
}

// Both are defaults only: a value written earlier, here by "LoadComponents", stays instead of
// NATIVE_ENGINE's FALSE.
TEST(PredefinedVariables, NativeEngineAndOverrideCacheKeepAValueThatExists) {
    TVariableManager store;
    ScriptVariables vars(store);
    RecordingSteps steps;
    vars.SetVariable("NATIVE_ENGINE", "TRUE", "LoadComponents");
    vars.SetVariable("OVERRIDECACHE", "D:\\cache\\", "LoadComponents");
    ASSERT_TRUE(InitializePredefinedVariables(vars, Facts(), steps));
    EXPECT_EQ(vars.GetVariable("NATIVE_ENGINE"), "TRUE");
    EXPECT_EQ(vars.GetVariable("OVERRIDECACHE"), "D:\\cache\\");
}

TEST(PredefinedVariables, SetupPathAndPackagePaths) {
    const struct {
        const char* policy;
        const char* sfx;
        const char* setupPath;
        const char* gpo;
        const char* sfxPath;
        const char* sfxFile;
    } cases[] = {
        {"", "", "$EXEDIR$", "", "", ""},
        {"", "D:\\dl\\pack.exe", "$SFXPATH$", "", "D:\\dl\\", "pack.exe"},
        {"\\\\srv\\gpo\\setup.exe", "D:\\dl\\pack.exe", "$GPOPATH$", "\\\\srv\\gpo\\", "D:\\dl\\",
         "pack.exe"},
    };
    for (const auto& c : cases) {
        TVariableManager store;
        ScriptVariables vars(store);
        RecordingSteps steps;
        TRunFacts facts = Facts();
        facts.policyPath = c.policy;
        facts.packageSfxPath = c.sfx;
        ASSERT_TRUE(InitializePredefinedVariables(vars, facts, steps));
        EXPECT_EQ(vars.GetVariable("SETUPPATH"), c.setupPath) << c.policy << c.sfx;
        EXPECT_EQ(vars.GetVariable("GPOPATH"), c.gpo);
        EXPECT_EQ(vars.GetVariable("SFXPATH"), c.sfxPath);
        EXPECT_EQ(vars.GetVariable("SFXFILE"), c.sfxFile);
    }
}

// A silent run keeps the command line's value through every kind of write: the
// engine's own assignments, "Set Variable", command results and dialogs.
TEST(PredefinedVariables, SilentRunKeepsCommandLineValuesThroughEveryWrite) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        ScriptRunFixture f;
        f.vars.SetSilent(silent);
        // Overrides as pairs: TARGETDIR takes D:\X and R takes cmd.
        f.vars.SetOverrideList({"TARGETDIR", "D:\\X", "R", "cmd"});
        RecordingSteps steps;
        ASSERT_TRUE(InitializePredefinedVariables(f.vars, Facts(), steps));
        EXPECT_EQ(f.Get("TARGETDIR"), "D:\\X");  // the bootstrap's value gave way
        // One queued answer: the recording host returns Next and writes "NEXT" into the dialog's
        // second parameter, TARGETDIR.
        f.host.answers = {kDialogNext};
        f.Run({Set("TARGETDIR", "C:\\Script"), Cmd("Mathematics", {"1", "2", "0", "R"}),
               Cmd("Evaluate Expression", {"\"a\" = \"a\"", "TARGETDIR"}), Cmd("Wizard Loop"),
               Cmd("Display Dialog", {"page", "TARGETDIR"}), Cmd("End"),
               Set("AFTER", "$TARGETDIR$|$R$")});
        // Silent: each write to TARGETDIR and R gives way, so the overrides survive. Interactive:
        // Mathematics 1, 2 with operation 0 leaves R at 3, and the dialog's NEXT is the last write
        // to TARGETDIR.
        EXPECT_EQ(f.Get("AFTER"), silent ? "D:\\X|cmd" : "NEXT|3");
    }
}

// Up to eight characters after the first one; a shorter input keeps the rest, the closing brace
// included, and an empty one stays empty.
TEST(ResumeEntry, NameIsTheEightCharactersAfterTheBrace) {
    EXPECT_EQ(ResumeEntryName("{0A1B2C3D-1111-2222-3333-444455556666}"), "0A1B2C3D");
    EXPECT_EQ(ResumeEntryName("{0A1B}"), "0A1B}");
    EXPECT_EQ(ResumeEntryName(""), "");
}

// The program quoted; the switches kept, quoted when they hold a blank; the
// NAME=value overrides (a password among them) left out.
TEST(ResumeEntry, CommandQuotesTheProgramAndKeepsOnlyTheSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::string command;
    };
    const std::string program = "C:\\My Setup\\setup.exe";
    // The expected commands show that the switches come out in a fixed order rather than the
    // input's (/s /update /l /g /p), that -qn comes out as /s, that switch values are lower-cased,
    // and that a switch holding a blank is quoted whole.
    const Case cases[] = {
        {{}, "\"C:\\My Setup\\setup.exe\""},
        {{"/s", "PASSWORD=secret", "/l=C:\\logs\\x.log"},
         "\"C:\\My Setup\\setup.exe\" /s /l=c:\\logs\\x.log"},
        {{"-qn", "/update", "/l=C:\\my logs\\x.log", "/p=D:\\", "/g=C:\\p.ini", "A=1"},
         "\"C:\\My Setup\\setup.exe\" /s /update \"/l=c:\\my logs\\x.log\" /g=c:\\p.ini /p=d:\\"},
        {{"/m=E:\\pkg.exe"}, "\"C:\\My Setup\\setup.exe\" /m=e:\\pkg.exe"},
    };
    for (const Case& c : cases) {
        const TCommandLine cmd = ParseCommandLine(c.args, "");
        EXPECT_EQ(ResumeCommand(program, cmd), c.command);
        // NAME=value arguments are dropped, so the password never reaches the stored command.
        EXPECT_EQ(ResumeCommand(program, cmd).find("secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace qv
