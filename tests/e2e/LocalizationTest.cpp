// Translated setups under Wine: the language selection form, the choice by the
// user's Windows language in a silent run, engine messages in the user's
// language, and damaged translation and message files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

// Wraps the text in single quotes for the host shell; each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's turns into 'it'\''s' and blanks in paths stay in one argument.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// German texts in the setup's code page (1252): "schön", "auswählen", "wählen".
const std::string kSchoen = "sch\xF6n";
const std::string kWelcomeDe = "Willkommen bei der Installation";
// kSchoen holds 0xF6 as a single byte, so this text and the ones below are in code page 1252, not
// UTF-8.
const std::string kGoodDayDe = "Guten Tag, " + kSchoen + " dass Sie da sind";
const std::string kErrorDe = "Laufzeitfehler im Setup-Skript:";
const std::string kCaptionDe = "Setup-Sprache ausw\xE4hlen";
// The same in UTF-8, as a command line under the German user's locale carries it.
const std::string kCaptionDeUtf8 = "Setup-Sprache ausw\xC3\xA4hlen";

// Entry 20 is the run-time error heading the error box test looks for, 89 and 90 are the caption
// and prompt of the language form, and 39 the cancel button text the German form test expects.
const std::string kMessages =
    "[Messages German]\n"
    "20 = " +
    kErrorDe +
    "\n"
    "89 = " +
    kCaptionDe +
    "\n"
    "90 = Bitte w\xE4hlen Sie die Sprache der Installation:\n"
    "38 = &OK\n"
    "39 = &Abbrechen\n";

// Writes "LANGUAGE|TEXT|GREETING" to out.txt; the tail may add commands.
std::string Script(const fs::path& out, bool ask, const std::string& tail = "") {
    // The German section maps two of the English texts, and kMessages follows it; with
    // DefaultLanguage English, a run without German falls back to the script's own texts.
    return "[Setup]\n"
           "ProductCode = {5E7A1C00-1111-2222-3333-444455556677}\n"
           "ProductTitle = Polyglot\n"
           "AskLanguage = " +
           std::string(ask ? "TRUE" : "FALSE") +
           "\n"
           "DefaultLanguage = English\n"
           "[Script]\n"
           "Set Variable: TITLE | Polyglot\n"
           "Set Variable: OUT | " +
           WinPath(out) +
           "\n"
           "Set Variable: TEXT | Welcome to the setup\n"
           "Localization Variable: $GREETING$ | Good day\n"
           "Write to Text File: $OUT$ | \"$LANGUAGE$|$TEXT$|$GREETING$\" | FALSE\n" +
           tail +
           "[Translation German]\n"
           "Welcome to the setup | " +
           kWelcomeDe +
           "\n"
           "Good day | " +
           kGoodDayDe + "\n" + kMessages;
}

class LocalizationTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"localization"};
    fs::path out() const { return dir / "out.txt"; }
    fs::path resources() const { return dir / "res"; }

    // LC_ALL is unset again so a German locale set by GermanUser does not carry over into later
    // tests in the same process.
    ~LocalizationTest() override { unsetenv("LC_ALL"); }

    // qvscript writes the translation files into the resource folder and the
    // message file lang.loc, which qvpack appends to vro.lib.
    bool Compile(const std::string& source) {
        // Binary mode writes the code-page bytes and "\n" line ends to qvscript without any
        // conversion.
        std::ofstream(dir / "setup.qvs", std::ios::binary) << source;
        fs::create_directories(resources());
        // Tool ends in a blank, so the first quoted argument can follow it directly.
        RunResult c = RunHost(Tool("qvscript") + Quote((dir / "setup.qvs").string()) + " -o " +
                              Quote((dir / "setup.img").string()) + " --translations " +
                              Quote(resources().string()) + " --messages " +
                              Quote((dir / "lang.loc").string()));
        // The tool's output goes into the failure; false still returns, so the caller's ASSERT
        // stops the test.
        if (c.exitCode != 0) ADD_FAILURE() << c.output;
        return c.exitCode == 0;
    }
    // Pack needs setup.img, the resource folder and lang.loc from an earlier Compile; the damage
    // tests edit those files between the two calls.
    bool Pack() {
        RunResult p = RunHost(Tool("qvpack") + "--stub " + Quote(EngineStub().string()) +
                              " --image " + Quote((dir / "setup.img").string()) + " --resources " +
                              Quote(resources().string()) + " --messages " +
                              Quote((dir / "lang.loc").string()) + " -o " +
                              Quote((dir / "setup.exe").string()));
        if (p.exitCode != 0) ADD_FAILURE() << p.output;
        return p.exitCode == 0;
    }
    // If Compile fails, Pack never runs, so a stale image is not packed.
    bool Build(const std::string& source) { return Compile(source) && Pack(); }
    static std::string Tool(const std::string& name) {
        return std::string(QV_HOST_TOOLS_DIR) + "/" + name + " ";
    }

    // The Windows programs that run next see a German user (glibc's locale
    // de_DE.UTF-8, made into the build folder when the system lacks it).
    void GermanUser() {
        // The locale is built only when the system lacks it, and only once: a later run finds
        // LC_CTYPE already in the build folder and just points LOCPATH at it.
        if (RunHost("locale -a").output.find("de_DE.utf8") == std::string::npos) {
            const fs::path locales = fs::path(QV_BUILD_DIR) / "locales";
            if (!fs::exists(locales / "de_DE.UTF-8" / "LC_CTYPE")) {
                fs::create_directories(locales);
                RunHost("localedef -i de_DE -f UTF-8 " + Quote((locales / "de_DE.UTF-8").string()));
            }
            setenv("LOCPATH", locales.c_str(), 1);
        }
        // LC_ALL overrides every other locale variable; each Wine program started after this call
        // inherits it until it is unset.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }

    std::string Out() const { return ReadFile(out()); }
    // The engine writes its log in UTF-16, so it is read with ReadUtf16File rather than ReadFile.
    std::string Log() const { return ReadUtf16File(dir / "setup.log"); }
    std::string LogArg() const { return "/l=" + WinPath(dir / "setup.log"); }

    // What a user sees of a window (qvwindow), optionally choosing a list entry.
    std::string Window(const std::string& title, const std::string& select = "") {
        // The select entry is added only when a choice is given, so plain calls just read the
        // window.
        std::vector<std::string> args = {title, "60"};
        if (!select.empty()) args.push_back("select=" + select);
        RunResult r = RunWine(Win32Dir() / "tests" / "win" / "qvwindow.exe", args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Line ends as "\n" (the box's own text keeps its "\r").
        std::string text = r.output;
        // Only the "\r" of each "\r\n" pair is erased; a lone "\r" inside the box text stays,
        // which is why the error box tests below look for "\r\r".
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
        return text;
    }

    void Screenshot(const std::string& name) {
        const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
        fs::create_directories(shots);
        // The root window is captured, so the shot holds the whole screen rather than only the
        // setup's window.
        RunHost("import -window root " + Quote((shots / name).string()));
    }
};

const std::string kFormTitle = "Select Setup Language";

TEST_F(LocalizationTest, SelectionFormOffersBothLanguagesAndTheChoiceTranslates) {
    if (!HaveDisplay()) GTEST_SKIP() << "the form needs a display";
    // ask true makes the engine show the language form before the first script command.
    ASSERT_TRUE(Build(Script(out(), true)));
    BackgroundWine run(dir / "setup.exe", {});
    ASSERT_TRUE(WaitForWindow(kFormTitle, 60)) << run.Output();
    ::usleep(500 * 1000);
    Screenshot("language-form.png");
    // The form lists English as its preselected entry; the German output after OK shows that the
    // choice made here is the one that took effect.
    const std::string form = Window(kFormTitle, "German");  // as a user picks it
    EXPECT_NE(form.find("caption: Select Setup Language"), std::string::npos) << form;
    EXPECT_NE(form.find("Static: Please select the language to use during the installation:"),
              std::string::npos)
        << form;
    EXPECT_NE(form.find("  selected: English\n  entry: English\n  entry: German\n"),
              std::string::npos)
        << form;
    EXPECT_NE(form.find("Button: &OK"), std::string::npos) << form;
    EXPECT_NE(form.find("Button: &Cancel"), std::string::npos) << form;
    ASSERT_TRUE(ClickButton(kFormTitle, "OK"));
    EXPECT_EQ(run.Wait(60), 0) << run.Output();
    EXPECT_EQ(Out(), "German|" + kWelcomeDe + "|" + kGoodDayDe + "\r\n");
}

// A German user: the form speaks German and preselects German.
TEST_F(LocalizationTest, SelectionFormOfAGermanUser) {
    if (!HaveDisplay()) GTEST_SKIP() << "the form needs a display";
    ASSERT_TRUE(Build(Script(out(), true)));
    GermanUser();
    BackgroundWine run(dir / "setup.exe", {});
    // Only the ASCII start of the German caption is waited for; the full caption is passed to
    // Window in UTF-8, the form the command line carries under the German locale.
    ASSERT_TRUE(WaitForWindow("Setup-Sprache", 60)) << run.Output();
    ::usleep(500 * 1000);
    Screenshot("language-form-german.png");
    const std::string form = Window(kCaptionDeUtf8);
    // The window's text comes back in the setup's code page, so the prompt is matched with the
    // single byte 0xE4.
    EXPECT_NE(form.find("Static: Bitte w\xE4hlen Sie die Sprache der Installation:"),
              std::string::npos)
        << form;
    EXPECT_NE(form.find("  selected: German"), std::string::npos) << form;
    EXPECT_NE(form.find("Button: &Abbrechen"), std::string::npos) << form;
    ASSERT_TRUE(ClickButton(kCaptionDeUtf8, "OK"));
    EXPECT_EQ(run.Wait(60), 0) << run.Output();
    EXPECT_EQ(Out(), "German|" + kWelcomeDe + "|" + kGoodDayDe + "\r\n");
}

TEST_F(LocalizationTest, CancelInTheSelectionFormEndsTheRunBeforeTheFirstCommand) {
    if (!HaveDisplay()) GTEST_SKIP() << "the form needs a display";
    ASSERT_TRUE(Build(Script(out(), true)));
    BackgroundWine run(dir / "setup.exe", {LogArg()});
    ASSERT_TRUE(WaitForWindow(kFormTitle, 60)) << run.Output();  // shown with its buttons
    ASSERT_TRUE(ClickButton(kFormTitle, "Cancel"));
    // 1602 marks the cancel, and the missing output file shows that no script command ran.
    EXPECT_EQ(run.Wait(60), 1602) << run.Output();  // the user cancelled the setup
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_NE(Log().find("Language selection cancelled"), std::string::npos) << Log();
}

TEST_F(LocalizationTest, SilentRunTakesTheUsersWindowsLanguage) {
    ASSERT_TRUE(Build(Script(out(), true)));
    const struct {
        bool german;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {false, {"/s"}, "English|Welcome to the setup|Good day\r\n"},
        {true, {"/s"}, "German|" + kWelcomeDe + "|" + kGoodDayDe + "\r\n"},
        // The command line names the language after the choice.
        {false, {"/s", "LANGUAGE=German"}, "German|" + kWelcomeDe + "|" + kGoodDayDe + "\r\n"},
    };
    // Each case removes the old output first, so a file left by an earlier case cannot make it
    // pass.
    for (const auto& c : cases) {
        if (c.german) GermanUser();
        fs::remove(out());
        RunResult r = RunWine(dir / "setup.exe", c.args, 120);
        // LC_ALL is unset straight after each run, so only the case that asks for a German user
        // runs with it.
        unsetenv("LC_ALL");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Out(), c.expected) << c.german;
    }
}

// The run-time error box of a German user, and what a damaged message file or
// translation leaves: English texts, a line in the setup log, no crash.
TEST_F(LocalizationTest, RunTimeErrorBoxSpeaksTheUsersLanguage) {
    if (!HaveDisplay()) GTEST_SKIP() << "the box needs a display";
    ASSERT_TRUE(Build(Script(out(), false, "Mathematics: 1 | 0 | 3 | R\n")));
    GermanUser();
    BackgroundWine run(dir / "setup.exe", {LogArg()});
    const std::string title = "Polyglot - Quorvane Wizard";
    ASSERT_TRUE(WaitForWindow(title, 60)) << run.Output();
    ::usleep(300 * 1000);
    Screenshot("error-box-german.png");
    const std::string box = Window(title);
    EXPECT_NE(box.find(kErrorDe + "\r\rSource File: setup\rLine Number: 12"), std::string::npos)
        << box;
    ASSERT_TRUE(ClickButton(title, "OK"));
    // 1603 is the exit code the engine returns after the run-time error box is closed.
    EXPECT_EQ(run.Wait(60), 1603) << run.Output();
}

TEST_F(LocalizationTest, DamagedMessageFileLeavesEnglishMessages) {
    if (!HaveDisplay()) GTEST_SKIP() << "the box needs a display";
    // The German block of the message file ends 26 lines early.
    ASSERT_TRUE(Compile(Script(out(), false, "Mathematics: 1 | 0 | 3 | R\n")));
    std::istringstream in(ReadFile(dir / "lang.loc"));
    std::string cut;
    int n = 0;
    // 126 + 1 + 100 = 227 lines are kept; the expected log line below reports the German block
    // ending after 100 of its 126 lines, 26 short.
    for (std::string line; n < 126 + 1 + 100 && std::getline(in, line); ++n) cut += line + "\n";
    // The cut file replaces lang.loc before Pack, so qvpack appends the damaged messages to the
    // setup.
    std::ofstream(dir / "lang.loc", std::ios::binary | std::ios::trunc) << cut;
    ASSERT_TRUE(Pack());
    GermanUser();
    BackgroundWine run(dir / "setup.exe", {LogArg()});
    const std::string title = "Polyglot - Quorvane Wizard";
    ASSERT_TRUE(WaitForWindow(title, 60)) << run.Output();
    const std::string box = Window(title);
    EXPECT_NE(box.find("Runtime error in setup script:\r\rSource File: setup"), std::string::npos)
        << box;
    ASSERT_TRUE(ClickButton(title, "OK"));
    EXPECT_EQ(run.Wait(60), 1603) << run.Output();
    EXPECT_NE(Log().find("the block of German ends after 100 of 126 lines"), std::string::npos)
        << Log();
}

TEST_F(LocalizationTest, DamagedTranslationFilesLeaveTextsUntranslated) {
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
        const char* logged;
    } cases[] = {
        {"an entry short", [](std::string t) { return t.substr(0, t.find("\r\n") + 2); },
         "the language file has 1 entries, but the key file has 4"},
        {"invalid text", [](std::string t) { return t.replace(3, 1, std::string(1, '\0')); },
         "the language file is not used: line 1 holds the control character 0"},
        {"saved as Unicode", [](std::string t) { return "\xFF\xFE" + t; }, "saved as Unicode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The resource folder is cleared for each case, so Compile writes a fresh translation file
        // and the previous case's damage is not carried into this one.
        fs::remove_all(resources());
        ASSERT_TRUE(Compile(Script(out(), true)));
        const fs::path german = resources() / "translations.German";
        const std::string damaged = c.damage(ReadFile(german));
        std::ofstream(german, std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_TRUE(Pack());
        fs::remove(out());
        // LANGUAGE=German makes the engine load the damaged German file; the silent run skips the
        // form even though ask is true.
        RunResult r = RunWine(dir / "setup.exe", {"/s", "LANGUAGE=German", LogArg()}, 120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // LANGUAGE is German, but both texts stay English because the damaged file is not used.
        EXPECT_EQ(Out(), "German|Welcome to the setup|Good day\r\n");
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace qv::e2e
