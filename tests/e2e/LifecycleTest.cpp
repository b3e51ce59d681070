// Start-up under Wine: command lines, support folder, resource archive, packages,
// exit codes and the initialization form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

// Shared script head: a [Setup] section with a product code and title, ending at the [Script]
// header so callers can append script lines. Tests that add setup keys insert them before
// "[Script]" so the keys stay in [Setup].
const std::string kHeader = R"(
[Setup]
ProductCode = {5E7A1C00-1111-2222-3333-444455556666}
ProductTitle = Lifecycle
[Script]
)";

// Each test gets its own scratch folder and a sweeper for support folders. out.txt in the scratch
// folder is how the built setup reports expanded values back to the test.
class LifecycleTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"lifecycle"};
    fs::path out() const { return dir / "out.txt"; }
    // A script that writes the given lines (expanded) to out.txt.
    std::string Writer(const std::vector<std::string>& lines,
                       const std::string& before = "") const {
        // OUT holds the Windows form of out.txt's path. The before text comes next, so its steps
        // run ahead of every write. Each line becomes a quoted Write to Text File step, so any
        // $...$ reference in it is expanded only when the setup runs.
        std::string script = kHeader + "Set Variable: OUT | " + WinPath(out()) + "\n" + before;
        for (const auto& l : lines) script += "Write to Text File: $OUT$ | \"" + l + "\" | FALSE\n";
        return script;
    }
    // Splits out.txt into lines and drops a trailing carriage return, so lines with Windows
    // endings compare equal to plain strings. Empty content gives an empty vector.
    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(out()));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

// One build is run once per case, and the test checks what $SILENT$ expands to. /S, -s, /QN and
// -qn count as silent in either letter case and with either prefix. /silent, a bare s and no
// argument do not.
TEST_F(LifecycleTest, SilentSwitches) {
    const struct {
        std::vector<std::string> args;
        const char* silent;
    } cases[] = {
        {{"/S"}, "TRUE"},       {{"-qn"}, "TRUE"}, {{"/QN"}, "TRUE"}, {{"-s"}, "TRUE"},
        {{"/silent"}, "FALSE"}, {{"s"}, "FALSE"},  {{}, "FALSE"},
    };
    ASSERT_TRUE(BuildSetup(Writer({"$SILENT$"}), dir / "setup.exe"));
    for (const auto& c : cases) {
        // Non-silent runs show forms, so those cases are skipped, not failed, when there is no
        // display.
        if (std::string(c.silent) == "FALSE" && !HaveDisplay())
            continue;  // the forms need a display
        // Removing out.txt first keeps a previous case's output from being read as this one's.
        fs::remove(out());
        RunResult r = RunWine(dir / "setup.exe", c.args, 120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(OutLines(), std::vector<std::string>{c.silent})
            << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST_F(LifecycleTest, ValuedSwitchesAndOverrides) {
    // The script sets TARGETDIR itself before writing, so the second line shows whether the
    // command-line TARGETDIR=D:\App overrides it. X is never set, so $X$ should stay literal.
    ASSERT_TRUE(BuildSetup(Writer({"$LOGGED$", "$TARGETDIR$", "[$X$]", "$CMDLINE$"},
                                  "Set Variable: TARGETDIR | C:\\Script\n"),
                           dir / "setup.exe"));
    // The log path is lower-cased: an upper-case spelling still lands in our folder.
    std::string logArg = "/L=" + WinPath(dir / "SETUP.LOG");
    // /s makes the run silent, /L= names the log, and TARGETDIR= is an assignment. -x=1 and /x=1
    // look like switches with values but must assign nothing.
    RunResult r = RunWine(dir / "setup.exe", {"/s", logArg, "TARGETDIR=D:\\App", "-x=1", "/x=1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto lines = OutLines();
    ASSERT_EQ(lines.size(), 4u);
    // LOGGED must be the log path the run actually used: the given SETUP.LOG path, lower-cased.
    EXPECT_EQ(lines[0], AsciiLower(WinPath(dir / "setup.log")));
    EXPECT_EQ(lines[1], "D:\\App");  // the command line wins in a silent run
    EXPECT_EQ(lines[2], "[$X$]");    // -x=1 and /x=1 set nothing
    EXPECT_NE(lines[3].find("TARGETDIR=D:\\App"), std::string::npos) << lines[3];
    // Reading the log under its lower-case name on the host confirms the file was written under
    // that name.
    EXPECT_FALSE(LogLines(dir / "setup.log").empty());
}

TEST_F(LifecycleTest, ResourcesPackagesAndSupportFolder) {
    // Two names taken in the temporary folder: a folder and a planted file. The
    // next one holds what a killed run left: its claim file (no process holds
    // it now) and its files; the run removes it and takes its name.
    const fs::path temp = WineTempDir();
    // Finds the lowest n for which vroN, vroN+1 and vroN+2 are all free in the temporary folder.
    // For example, if only vro1 exists, n becomes 2 and the names used are vro2, vro3 and vro4.
    int n = 1;
    while (fs::exists(temp / ("vro" + std::to_string(n))) ||
           fs::exists(temp / ("vro" + std::to_string(n + 1))) ||
           fs::exists(temp / ("vro" + std::to_string(n + 2))))
        ++n;
    const fs::path taken = temp / ("vro" + std::to_string(n));
    const fs::path planted = temp / ("vro" + std::to_string(n + 1));
    const fs::path killed = temp / ("vro" + std::to_string(n + 2));
    fs::create_directory(taken);
    std::ofstream(planted) << "planted";
    fs::create_directories(killed / "sub");
    // The empty claim file is the lock a killed run would have left behind; nothing holds it open
    // now.
    std::ofstream(killed / "vro.lock") << "";
    std::ofstream(killed / "sub" / "left.txt") << "left by a killed run";

    // BuildSetup packs the res folder into the resource archive, because the true and res
    // arguments are passed. Its files are read back from $SUPPORTDIR$ after extraction, with the
    // subfolder kept.
    const fs::path res = dir / "res";
    fs::create_directories(res / "sub");
    std::ofstream(res / "readme.txt", std::ios::binary) << "from the archive\r\n";
    std::ofstream(res / "sub" / "deep.txt", std::ios::binary) << "deep\r\n";
    ASSERT_TRUE(BuildSetup(Writer({"$SUPPORTDIR$", "$R$", "$D$", "$M$", "$P$"},
                                  "Read from Text File: $SUPPORTDIR$readme.txt | R\n"
                                  "Read from Text File: $SUPPORTDIR$sub\\deep.txt | D\n"
                                  "Read from Text File: $SUPPORTDIR$setup.msi | M\n"
                                  "Read from Text File: $SUPPORTDIR$setup.msp | P\n"),
                           dir / "setup.exe", true, res));
    // The package is written after the build, beside setup.exe, and then made read-only. The run
    // must still copy it into the support folder, as the fourth output line shows.
    std::ofstream(dir / "setup.msi", std::ios::binary) << "MSI-CONTENT\r\n";
    fs::permissions(dir / "setup.msi", fs::perms::owner_write,
                    fs::perm_options::remove);  // read-only
    RunResult r = RunWine(dir / "setup.exe", {"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto lines = OutLines();
    ASSERT_EQ(lines.size(), 5u);
    // The support folder must carry the killed run's name, vroN+2. That shows the folder and the
    // planted file were passed over and the abandoned name was reclaimed. Only the tail of the
    // path is compared.
    const std::string expectedFolder = "\\vro" + std::to_string(n + 2) + "\\";
    EXPECT_EQ(lines[0].substr(lines[0].size() - expectedFolder.size()), expectedFolder) << lines[0];
    EXPECT_EQ(lines[1], "from the archive");
    EXPECT_EQ(lines[2], "deep");
    EXPECT_EQ(lines[3], "MSI-CONTENT");
    EXPECT_EQ(lines[4], "");  // no patch beside the setup: nothing copied, nothing read
    EXPECT_FALSE(fs::exists(killed));  // the run's own, deleted at the end
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_EQ(ReadFile(planted), "planted");
    // These two entries were created in the shared temporary folder and must be removed by hand.
    // The killed run's folder is already gone.
    fs::remove(taken);
    fs::remove(planted);
}

TEST_F(LifecycleTest, ExitCodes) {
    const fs::path exe = dir / "setup.exe";
    const struct {
        const char* name;
        std::string script;
        bool checked;
        // prepare runs after the build and before the run, so it can delete or overwrite the
        // setup.res the build just produced.
        std::function<void()> prepare;
        int code;
        std::string cause;  // the start of the log line that tells why, if any
    } cases[] = {
        {"normal end", kHeader + "Set Variable: A | 1\n", true, [] {}, 0, ""},
        {"exit code of the script", kHeader + "Terminate with Exit Code: -3\n", true, [] {}, -3,
         ""},
        {"run-time error", kHeader + "Mathematics: x | 1 | 0 | R\n", true, [] {}, 1603,
         "    Runtime error in setup script: Source File: setup, Line Number: "},
        {"no resource archive", kHeader, true, [&] { fs::remove(dir / "setup.res"); }, 14,
         "    Exit code 14: Setup resource not found: \"" + WinPath(dir / "setup.res") + "\""},
        {"damaged resource archive", kHeader, true,
         [&] {
             // Replaces the archive with a short file of fixed bytes and text, so the archive
             // exists but cannot be decompressed. The expected cause stops at "into \"" because
             // the target folder differs from run to run.
             std::ofstream(dir / "setup.res", std::ios::binary) << "7z\xbc\xaf\x27\x1c garbage";
         },
         15,
         "    Exit code 15: Setup resource decompression failure: \"" + WinPath(dir / "setup.res") +
             "\" into \""},
        {"block validation", kHeader + "While: TITLE | 0 | x\n", false, [] {}, 314, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(BuildSetup(c.script, exe, c.checked)) << c.name;
        c.prepare();
        const fs::path log = dir / "setup.log";
        // Deleting the old log ensures the lines checked below come from this run alone.
        fs::remove(log);
        RunResult r = RunWine(exe, {"/s", "/l=" + WinPath(log)});
        EXPECT_EQ(r.exitCode, c.code) << c.name << r.output;
        const auto lines = LogLines(log);
        // Code 314 stops the run as soon as CompileScript starts. The log therefore ends with that
        // open tag and no closing tags, and the support-folder cleanup never appears.
        if (c.code == 314) {
            EXPECT_EQ(lines.back(), "    <CompileScript>")
                << c.name;  // stopped at once, folder left
        } else {
            ASSERT_FALSE(lines.empty()) << c.name;
            EXPECT_EQ(lines.back(), "</Quorvane>")
                << c.name;  // the support folder went in any case
            EXPECT_NE(std::find(lines.begin(), lines.end(), "  </CachedSupportDir>"), lines.end())
                << c.name;
            // The last line before the end tag gives the code and why.
            const std::string reason = lines.size() < 2 ? "" : lines[lines.size() - 2];
            if (c.code == 0)
                EXPECT_EQ(reason, "  </CachedSupportDir>") << c.name;
            else
                EXPECT_EQ(reason.rfind("    Exit code " + std::to_string(c.code) + ": ", 0), 0u)
                    << c.name << ": " << reason;
        }
        // An empty cause makes told false, so the check below then holds trivially. Otherwise some
        // log line must begin with the expected cause.
        const bool told = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return !c.cause.empty() && l.rfind(c.cause, 0) == 0;
        });
        EXPECT_EQ(told, !c.cause.empty()) << c.name << ": the log says why, or nothing failed";
    }
}

TEST_F(LifecycleTest, InitializationFormShowsWhileStartingUp) {
    if (!HaveDisplay())
        GTEST_SKIP() << "no X display (run under scripts/test-all, which starts Xvfb)";
    ASSERT_TRUE(BuildSetup(kHeader + "Set Variable: A | 1\n", dir / "setup.exe"));
    // With setup.res gone, start-up stops at a message box while the initialization form is still
    // up. That keeps both windows on screen long enough to be seen.
    fs::remove(dir / "setup.res");  // "Setup resource not found" waits while the form is up
    BackgroundWine run(dir / "setup.exe", {});
    // Two windows with the wizard caption: the message box and the initialization form.
    bool both = false;
    // Polls the X window tree up to 240 times, 250 ms apart, for about a minute. It counts quoted
    // "Quorvane Wizard" names, and two or more means both windows are showing.
    for (int i = 0; i < 240 && !both; ++i) {
        const std::string tree = RunHost("xwininfo -root -tree").output;
        size_t count = 0;
        for (size_t p = tree.find("\"Quorvane Wizard\""); p != std::string::npos;
             p = tree.find("\"Quorvane Wizard\"", p + 1))
            ++count;
        both = count >= 2;
        if (!both) ::usleep(250 * 1000);
    }
    EXPECT_TRUE(both) << run.Output();
    // If QV_SCREENSHOT names a file, the root window is saved there after polling ends, whatever
    // the result.
    if (const char* shot = std::getenv("QV_SCREENSHOT"))
        RunHost(std::string("import -window root ") + shot);
}

TEST_F(LifecycleTest, CachedSourcesAreDroppedWhenTheBuildDoesNotKeepThem) {
    const std::string revision = "{5E7A1C00-AAAA-4BBB-8CCC-DDDDEEEEFFFF}";
    // Only kind 2 with CACHESOURCES false should drop the cached block folder. The spelling of the
    // value varies between cases. The OFFLINE media folder must survive every case.
    const struct {
        const char* name;
        std::string extra;
        bool kept;
    } cases[] = {
        {"kind 2 without cached sources",
         "BuildKind = 2\n[CompilerVariables]\nCACHESOURCES = false\n", false},
        {"kind 2 keeping its sources", "BuildKind = 2\n[CompilerVariables]\nCACHESOURCES = TRUE\n",
         true},
        {"ordinary build", "[CompilerVariables]\nCACHESOURCES = FALSE\n", true},
    };
    for (const auto& c : cases) {
        std::string script = kHeader;
        // The revision code and extra keys are inserted just before [Script], so they fall in
        // [Setup]. An extra text that opens [CompilerVariables] then also comes before [Script].
        script.insert(script.find("[Script]"), "RevisionCode = " + revision + "\n" + c.extra);
        ASSERT_TRUE(BuildSetup(script + "Set Variable: A | 1\n", dir / "setup.exe")) << c.name;
        // The run looks in the folder given by OVERRIDECACHE for a subfolder named after the
        // revision code. Each case rebuilds that cache from scratch.
        const fs::path cache = dir / "cache" / revision;
        fs::remove_all(dir / "cache");
        fs::create_directories(cache / "block1" / "inner");
        fs::create_directories(cache / "OFFLINE" / "media");
        std::ofstream(cache / "block1" / "inner" / "f.bin") << "x";
        std::ofstream(cache / "OFFLINE" / "media" / "m.bin") << "m";
        RunResult r = RunWine(dir / "setup.exe", {"/s", "OVERRIDECACHE=" + WinPath(dir / "cache")});
        EXPECT_EQ(r.exitCode, 0) << c.name << r.output;
        EXPECT_EQ(fs::exists(cache / "block1"), c.kept) << c.name;
        EXPECT_TRUE(fs::exists(cache / "OFFLINE" / "media" / "m.bin")) << c.name;
    }
}

TEST_F(LifecycleTest, PlantedSystemLibrariesBesideTheSetupAreNotLoaded) {
    // The libraries an interactive start-up loads by name, and a few that are
    // classic planting targets. (Under Wine a plain LoadLibrary does take a
    // planted library from the program's folder: see library_search_tests.)
    const char* const names[] = {"comctl32.dll", "gdiplus.dll", "version.dll", "uxtheme.dll",
                                 "dwmapi.dll",   "msimg32.dll", "winmm.dll",   "cryptbase.dll"};
    ASSERT_TRUE(BuildSetup(Writer({"done"}), dir / "setup.exe"));
    // The same test library is copied under every name beside setup.exe. Loading any copy would
    // leave a file named name.loaded next to it, which the last loop checks never appears.
    for (const char* name : names)
        fs::copy_file(Win32Dir() / "tests" / "win" / "planted.dll", dir / name);
    // The interactive run is added only when a display exists, because it shows forms.
    const std::vector<std::vector<std::string>> runs =
        HaveDisplay() ? std::vector<std::vector<std::string>>{{"/s"}, {}}
                      : std::vector<std::vector<std::string>>{{"/s"}};
    for (const auto& args : runs) {
        fs::remove(out());
        RunResult r = RunWine(dir / "setup.exe", args, 120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(OutLines(), std::vector<std::string>{"done"});
    }
    for (const char* name : names)
        EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".loaded"))) << name;
}

TEST(EngineImports, OnlyKnownSystemLibrariesAndTheArchiveLibrary) {
    // Libraries bound by import are loaded before any code of ours runs, so
    // they must be ones Windows always takes from the system folder.
    for (const fs::path& module : {EngineStub(), Win32Dir() / "vro.lib"}) {
        SCOPED_TRACE(module.string());
        // objdump -p prints the PE headers, with one "DLL Name: x" line for each imported library.
        const std::string tool = "i686-w64-mingw32-objdump -p '" + module.string() + "'";
        RunResult r = RunHost(tool);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::set<std::string> known = {"kernel32.dll", "user32.dll",   "gdi32.dll",
                                             "advapi32.dll", "shell32.dll",  "msvcrt.dll",
                                             "ole32.dll",    "oleaut32.dll", "comdlg32.dll",
                                             "shlwapi.dll",  "ws2_32.dll",   "vro.lib"};
        std::istringstream in(r.output);
        int imports = 0;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("DLL Name: ");
            if (at == std::string::npos) continue;
            ++imports;
            // 10 is the length of "DLL Name: ", so the rest of the line is the library name. It is
            // lower-cased to match the known set.
            const std::string name = AsciiLower(line.substr(at + 10));
            EXPECT_TRUE(known.count(name)) << "imports " << name;
        }
        // Requiring at least two imports keeps the test from passing vacuously when no "DLL Name"
        // lines are found at all.
        EXPECT_GT(imports, 1);
    }
}

}  // namespace
}  // namespace qv::e2e
