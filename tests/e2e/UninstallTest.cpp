// A product's whole life under Wine: a silent native install registers it (the
// uninstall entry that Wine's list of programs shows, the Ident.Cache key, the
// engine cache); a second run of the setup is a maintenance run that repairs a
// deleted file; the uninstall entry's own command line removes it all, and the
// prefix is then as it was before the install (drive_c and the exported
// registry). An install that fails at its last action rolls back to the same
// state, and puts back a value it had overwritten. A modify run's choices stand
// in the instance data for the next run; a new revision of the product removes
// the old one through its install log and installs itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

constexpr const char* kTitle = "Quorvane Uninstall E2E";
constexpr const char* kProduct = "{5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}";
// The revision code that the compiler derives from the product code.
constexpr const char* kRevision = "{ADDF881B-6494-46B1-AF9A-E0911F48621E}";
// Two revisions of the product that the upgrade test builds.
constexpr const char* kRevisionOne = "{3C9A1E52-7D04-4B6F-8E21-5F0A9C3D7B11}";
constexpr const char* kRevisionTwo = "{3C9A1E52-7D04-4B6F-8E21-5F0A9C3D7B22}";
const std::string kUninstallKey =
    std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTitle;

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

class UninstallTest : public ::testing::Test {
  protected:
    // What an earlier, failed run of these tests may have left.
    void SetUp() override {
        fs::remove_all(app);
        for (const char* view : {"32", "64"})
            Wine(std::string("reg delete 'HKLM\\Software\\QvUninstallE2E' /f /reg:") + view);
        Wine("reg delete 'HKCU\\Software\\QvUninstallE2E' /f");
        // A registration and engine cache an interrupted run left.
        Wine("reg delete '" + kUninstallKey + "' /f /reg:32");
        Wine(std::string(
                 "reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
             kProduct + "' /f /reg:32");
        Wine(std::string("reg delete 'HKLM\\Software\\Hollberk' /f /reg:32"));
        Wine("reg delete 'HKCU\\Software\\Hollberk' /f");  // what other tests seeded
        for (const char* revision : {kRevision, kRevisionOne, kRevisionTwo})
            fs::remove_all(WinePrefix() / "drive_c" / "ProgramData" / revision);
    }
    void MakeProduct() {
        fs::create_directories(dir / "product" / "bin");
        std::ofstream(dir / "product" / "app.txt", std::ios::binary) << "the application";
        std::ofstream(dir / "product" / "bin" / "tool.dat", std::ios::binary)
            << std::string(70000, 't');
    }
    // Installs in a first run, repairs in a maintenance run, removes with REMOVE=TRUE.
    std::string Script() const {
        return R"(
[Setup]
ProductCode = {5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}
ProductTitle = Quorvane Uninstall E2E
Publisher = Hollberk Test
DisplayVersion = 2.5.1
[Script]
Set Variable: RECOVERONLY | FALSE
If: RECOVERONLY | 0 | TRUE
Terminate Install
End
Set Variable: REMOVE | FALSE
Set Variable: FAIL | FALSE
Set Variable: CLEARTITLE | FALSE
Set Variable: PATHTITLE | FALSE
Set Variable: CLEARCODE | FALSE
If: CLEARTITLE | 0 | TRUE
Set Variable: TITLE |
End
If: PATHTITLE | 0 | TRUE
Set Variable: TITLE | QvOtherProduct\Quorvane
End
If: CLEARCODE | 0 | TRUE
Set Variable: PRODUCTCODE |
End
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: ABORTONERROR | TRUE
Set Variable: NATIVE_ERROR | ABORT
If: MAINTENANCE | 0 | FALSE
Set Variable: TARGETDIR | C:\QvUninstallE2E\
End
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files product
Install Files: | | $TARGETDIR$ | | | | | | | | |
Write Registry: | 2 | Software\QvUninstallE2E\Sub | Text | hello | TRUE |
If: FAIL | 0 | TRUE
Write Registry: | 2 | Software\QvUninstallE2E | Existing | overwritten | TRUE |
End
Set 64 Bit Mode: | | TRUE
Write Registry: | 2 | Software\QvUninstallE2E | View | 64-bit | TRUE |
Set 64 Bit Mode: TRUE | |
Write Registry: | 1 | Software\QvUninstallE2E | User | yes | TRUE |
Create Shortcut: $TARGETDIR$app.txt | Uninstall App | $TARGETDIR$Menu | The app | | $TARGETDIR$ | | |
Set Environment: QV_UNINSTALL_E2E | on | 0 | 2 | TRUE | FALSE
Edit INI File: $TARGETDIR$ | settings.ini | 0 | General | Name | Quorvane
If: FAIL | 0 | TRUE
Write Registry: | 2 | Software\QvUninstallE2E | Broken | not a number | | TRUE
End
Apply Changes: | RESULT | TRUE | FALSE
End
Write to Text File: )" +
               WinPath(dir / "report.txt") +
               R"( | RESULT=$RESULT$ MAINTENANCE=$MAINTENANCE$ | FALSE
)";
    }
    RunResult Setup(const fs::path& exe, std::vector<std::string> args) {
        args.insert(args.begin(), {"/s", "/l=" + WinPath(dir / "setup.log")});
        return RunWine(exe, args, 180);
    }
    std::string Log() { return ReadUtf16File(dir / "setup.log"); }
    std::string Report() { return ReadFile(dir / "report.txt"); }
    // A silent native install of the product that installs its files at once
    // into the target folder with the given settings before, then reports.
    std::string FilesScript(const std::string& settings, const std::string& report) const {
        return "[Setup]\nProductCode = " + std::string(kProduct) + "\nProductTitle = " + kTitle +
               "\n[Script]\nSet Variable: NATIVE_ENGINE | TRUE\n" + settings +
               "@files product\nInstall Files: | | C:\\QvUninstallE2E\\ | | | | | | | | |\n"
               "Write to Text File: " +
               WinPath(dir / "report.txt") + " | " + report + " | FALSE\n";
    }
    // Takes the payload's file of that name out of the data folder qvpack laid out.
    void RemoveFromData(const std::string& name) {
        fs::path found;
        for (const auto& e : fs::recursive_directory_iterator(dir / "data"))
            if (e.path().filename() == name) found = e.path();
        ASSERT_FALSE(found.empty()) << name;
        fs::remove(found);
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"uninstall"};
    const fs::path app = WinePrefix() / "drive_c" / "QvUninstallE2E";
};

TEST_F(UninstallTest, InstallListRepairRemoveLeavesThePrefixAsBefore) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    const Snapshot before = TakeSnapshot(dir.path());

    RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Report(), "RESULT=COMPLETE MAINTENANCE=FALSE\r\n");
    EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
    // Registered: Wine's list of programs shows the title, the entry's command
    // line names the engine cache copy.
    EXPECT_NE(Wine("uninstaller --list").output.find(kTitle), std::string::npos);
    const std::string query =
        Wine("reg query '" + kUninstallKey + "' /v UninstallString /reg:32").output;
    const size_t quote = query.find('"');
    ASSERT_NE(quote, std::string::npos) << query;
    const std::string engine = query.substr(quote + 1, query.find('"', quote + 1) - quote - 1);
    EXPECT_NE(query.find("\" REMOVE=TRUE MODIFY=FALSE"), std::string::npos) << query;
    const std::string entry = Wine("reg query '" + kUninstallKey + "' /reg:32").output;
    for (const char* line :
         {"DisplayName    REG_SZ    Quorvane Uninstall E2E", "Publisher    REG_SZ    Hollberk Test",
          "DisplayVersion    REG_SZ    2.5.1", "VersionMajor    REG_DWORD    0x2",
          "VersionMinor    REG_DWORD    0x5", "InstallLocation    REG_SZ    C:\\QvUninstallE2E\\",
          "NoModify    REG_DWORD    0x0", "NoRepair    REG_DWORD    0x1"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;
    // The same removal without questions; no size where no component has one.
    EXPECT_NE(entry.find("QuietUninstallString    REG_SZ    \"" + engine +
                         "\" REMOVE=TRUE MODIFY=FALSE /s"),
              std::string::npos)
        << entry;
    EXPECT_EQ(entry.find("EstimatedSize"), std::string::npos) << entry;
    ASSERT_EQ(AsciiLower(engine.substr(0, 3)), "c:\\") << engine;
    std::string rel = engine.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const fs::path cached = WinePrefix() / "drive_c" / rel;
    EXPECT_TRUE(fs::exists(cached));
    EXPECT_TRUE(fs::exists(cached.parent_path() / "instance.dat"));
    EXPECT_TRUE(fs::exists(cached.parent_path() / "setup.dat"));
    EXPECT_TRUE(fs::exists(cached.parent_path() / "setup.res"));
    EXPECT_NE(Wine("reg query "
                   "'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\{5A1F6C0E-2B7D-4E8A-9F31-"
                   "0C6D2E4B8A17}' /reg:32")
                  .output.find("ProgramData"),
              std::string::npos);

    // Maintenance: the setup run again repairs a file the user deleted.
    fs::remove(app / "bin" / "tool.dat");
    fs::remove(dir / "report.txt");
    r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Report(), "RESULT=COMPLETE MAINTENANCE=TRUE\r\n");
    EXPECT_EQ(ReadFile(app / "bin" / "tool.dat").size(), 70000u);

    // Removal from the uninstall entry's command line, without the media.
    fs::remove(dir / "report.txt");
    r = Setup(cached, {"REMOVE=TRUE", "MODIFY=FALSE"});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Report(), "RESULT=COMPLETE MAINTENANCE=TRUE\r\n");
    EXPECT_NE(Log().find("      <NATIVE UNINSTALL>"), std::string::npos);
    EXPECT_EQ(Wine("uninstaller --list").output.find(kTitle), std::string::npos);
    // The engine that ran from the cache goes at the next start of Windows.
    Wine("wineboot -r");
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// A repair without the setup's sources never takes the product apart. Started
// from the engine cache, where no data folder lies beside the engine, a silent
// run cannot ask for them: it stops before its first change with 1603 and a
// log line naming the data folder it lacks. From media whose data folder lacks
// a file, the copy that cannot read its source leaves the installed file as
// it is, and a silent run fails (rolled back) instead of skipping the file.
TEST_F(UninstallTest, SilentRepairWithoutSourcesLeavesTheProductWhole) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    ASSERT_TRUE(fs::exists(cache / "setup.exe"));
    ASSERT_FALSE(fs::exists(cache / "data"));
    const Snapshot installed = TakeSnapshot(dir.path());
    auto productWhole = [&] {
        EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
        EXPECT_EQ(ReadFile(app / "bin" / "tool.dat"), std::string(70000, 't'));
        const std::vector<std::string> changed = Differences(installed, TakeSnapshot(dir.path()));
        EXPECT_TRUE(changed.empty()) << Joined(changed);
    };

    fs::remove(dir / "report.txt");
    r = Setup(cache / "setup.exe", {});
    EXPECT_EQ(r.exitCode, 1603) << r.output << Log();
    EXPECT_NE(Log().find("    Setup sources not found: " + WinPath(cache / "data") +
                         "\\ (Install Files)\r\n      <NATIVE ROLLBACK>"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
    productWhole();

    // The media, with one file of its data folder gone; NATIVE_ERROR "RETRY"
    // retries the copy and would then skip it.
    fs::path source;
    for (const auto& e : fs::recursive_directory_iterator(dir / "data"))
        if (e.path().filename() == "tool.dat") source = e.path();
    ASSERT_FALSE(source.empty());
    fs::remove(source);
    r = Setup(dir / "setup.exe", {"NATIVE_ERROR=RETRY"});
    EXPECT_EQ(r.exitCode, 1603) << r.output << Log();
    const std::string log = Log();
    EXPECT_NE(log.find(WinPath(source) + " >"), std::string::npos) << log;
    EXPECT_NE(log.find("      <NATIVE ROLLBACK>"), std::string::npos) << log;
    productWhole();

    r = Setup(cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"});
    EXPECT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_FALSE(fs::exists(app / "app.txt"));
}

// With CACHESOURCES "TRUE" the install keeps its data folder in the engine
// cache: a repair started from the uninstall entry's engine, after the media
// are gone, copies a deleted file back from there; the removal takes the
// cached sources with the cache.
TEST_F(UninstallTest, RepairFromTheCacheWithCachedSources) {
    MakeProduct();
    std::string script = Script();
    script.replace(script.find("[Script]"), 8, "[CompilerVariables]\nCACHESOURCES = TRUE\n[Script]");
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    const Snapshot before = TakeSnapshot(dir.path());
    RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    EXPECT_TRUE(fs::exists(cache / "data" / kProduct));
    std::vector<fs::path> cached;
    for (const auto& e : fs::recursive_directory_iterator(cache / "data"))
        if (e.is_regular_file()) cached.push_back(fs::relative(e.path(), cache / "data"));
    EXPECT_EQ(cached.size(), 3u) << "the two files and the marker";

    fs::remove_all(dir / "data");
    fs::remove(app / "bin" / "tool.dat");
    fs::remove(dir / "report.txt");
    r = Setup(cache / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Report(), "RESULT=COMPLETE MAINTENANCE=TRUE\r\n");
    EXPECT_EQ(ReadFile(app / "bin" / "tool.dat"), std::string(70000, 't'));

    r = Setup(cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    Wine("wineboot -r");
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// An uninstall marks the engine cache, then removes its registration, then the
// cache. Killed after the registration went, it leaves a cache that no entry
// starts: the next run of the setup removes it, and only such a cache.
TEST_F(UninstallTest, CacheLeftByAKilledUninstallGoesAtTheNextRun) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    ASSERT_TRUE(fs::exists(cache / "setup.exe"));
    const std::string removed = "its engine cache is removed";
    auto nextRun = [&] {
        r = Setup(dir / "setup.exe", {"RECOVERONLY=TRUE"});
        EXPECT_EQ(r.exitCode, 0) << r.output << Log();
    };

    // Marked, but still registered (killed before its entry went): the entry
    // runs it again, so it stays.
    std::ofstream(cache / "uninstall.pending").flush();
    nextRun();
    EXPECT_TRUE(fs::exists(cache / "setup.exe"));
    EXPECT_EQ(Log().find(removed), std::string::npos) << Log();

    // Not registered, but not marked: not a cache that an uninstall left.
    fs::remove(cache / "uninstall.pending");
    Wine("reg delete '" + kUninstallKey + "' /f /reg:32");
    Wine(
        std::string("reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
        kProduct + "' /f /reg:32");
    Wine(std::string("reg delete 'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct +
         "' /f /reg:32");
    nextRun();
    EXPECT_TRUE(fs::exists(cache / "setup.exe"));
    EXPECT_EQ(Log().find(removed), std::string::npos) << Log();

    // Marked and no longer registered.
    std::ofstream(cache / "uninstall.pending").flush();
    nextRun();
    EXPECT_FALSE(fs::exists(cache)) << Log();
    EXPECT_NE(Log().find("    <Recovery>\r\n      An earlier uninstall of this product did not "
                         "finish: its engine cache is removed\r\n    </Recovery>"),
              std::string::npos)
        << Log();
}

// The uninstall entry is named by TITLE, the product code's entry and the
// Ident.Cache key by PRODUCTCODE, and a script may clear either. With an empty
// name, or one with a backslash, the run fails before it writes or deletes a
// key: the entries of other products under the Uninstall root stay, and an
// uninstall keeps the product's own entry, so that it can be run again.
TEST_F(UninstallTest, TitleOrProductCodeThatIsNoKeyNameFailsAndSparesOtherEntries) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    const std::string root = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string other = root + "\\QvOtherProduct";
    for (const char* hive : {"HKLM", "HKCU"})
        Wine(std::string("reg add '") + hive + "\\" + other +
             "' /v DisplayName /d 'Other Product' /f /reg:32");
    auto othersStay = [&] {
        for (const char* hive : {"HKLM", "HKCU"}) {
            SCOPED_TRACE(hive);
            EXPECT_NE(Wine(std::string("reg query '") + hive + "\\" + other + "' /reg:32")
                          .output.find("Other Product"),
                      std::string::npos);
            EXPECT_EQ(Wine(std::string("reg query '") + hive + "\\" + root + "' /reg:32")
                          .output.find("REG_SZ"),
                      std::string::npos)
                << "a value at the Uninstall root";
            EXPECT_NE(Wine(std::string("reg query '") + hive + "\\" + other + "\\Quorvane' /reg:32")
                          .exitCode,
                      0);
        }
    };
    const struct {
        const char* variable;
        const char* line;
    } cases[] = {
        {"CLEARTITLE=TRUE",
         "The product cannot be registered: its TITLE \"\" is no registry key name"},
        {"PATHTITLE=TRUE",
         "The product cannot be registered: its TITLE "
         "\"QvOtherProduct\\Quorvane\" is no registry key name"},
        {"CLEARCODE=TRUE",
         "The product cannot be registered: its PRODUCTCODE \"\" is no registry "
         "key name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const RunResult r = Setup(dir / "setup.exe", {c.variable});
        EXPECT_EQ(r.exitCode, 1603) << r.output << Log();
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        othersStay();
    }

    RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    const fs::path cached = WinePrefix() / "drive_c" / "ProgramData" / kRevision / "setup.exe";
    ASSERT_TRUE(fs::exists(cached));
    r = Setup(cached, {"REMOVE=TRUE", "MODIFY=FALSE", "CLEARTITLE=TRUE"});
    EXPECT_EQ(r.exitCode, 1603) << r.output << Log();
    EXPECT_NE(Log().find("The product cannot be unregistered: its TITLE \"\" is no registry key "
                         "name"),
              std::string::npos)
        << Log();
    othersStay();
    EXPECT_NE(Wine("uninstaller --list").output.find(kTitle), std::string::npos);
    ASSERT_TRUE(fs::exists(cached));

    r = Setup(cached, {"REMOVE=TRUE", "MODIFY=FALSE"});
    EXPECT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Wine("uninstaller --list").output.find(kTitle), std::string::npos);
    othersStay();
    for (const char* hive : {"HKLM", "HKCU"})
        Wine(std::string("reg delete '") + hive + "\\" + other + "' /f /reg:32");
    Wine("wineboot -r");  // the engine cache moved aside goes, as after a restart
}

// A failing last action: the run ends with an error and everything it did is
// taken back, including the value it had overwritten.
// A repair killed while it changes the machine: the next repair rolls the
// killed one back before its first command, then repairs, and leaves the same
// instance data as a plain repair (the bootstrap that runs again after the
// rollback loads it once, not on top of what it had loaded).
TEST_F(UninstallTest, RepairAfterAKilledRepairSavesTheSameInstanceData) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    ASSERT_EQ(Setup(dir / "setup.exe", {}).exitCode, 0) << Log();
    ASSERT_EQ(Setup(dir / "setup.exe", {}).exitCode, 0) << Log();
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    const fs::path record = cache / (std::string(kProduct) + ".native.record");
    const std::string repaired = ReadFile(cache / "setup.dat");
    ASSERT_FALSE(repaired.empty());
    // Killed as soon as its write-ahead record holds a step (a few tries: a
    // record may come and go between two looks).
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        auto run = std::make_unique<BackgroundWine>(
            dir / "setup.exe", std::vector<std::string>{"/s", "/l=" + WinPath(dir / "killed.log")});
        const auto start = std::chrono::steady_clock::now();
        auto steps = [&] {
            const std::string text = ReadFile(record);
            return std::count(text.begin(), text.end(), '\n');
        };
        while (steps() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            ::usleep(500);
        run.reset();  // SIGKILL
        killed = steps() >= 2;
    }
    ASSERT_TRUE(killed) << "no repair was caught while it changed the machine";
    const RunResult r = Setup(dir / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_NE(Log().find("<Recovery>"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(ReadFile(cache / "setup.dat"), repaired);
}

TEST_F(UninstallTest, FailedInstallRollsBackToTheSameState) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    Wine("reg add 'HKLM\\Software\\QvUninstallE2E' /v Existing /d before /f /reg:32");
    const Snapshot before = TakeSnapshot(dir.path());
    RunResult r = Setup(dir / "setup.exe", {"FAIL=TRUE"});
    EXPECT_NE(r.exitCode, 0) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("      <NATIVE ROLLBACK>"), std::string::npos) << log;
    EXPECT_NE(log.find("      </NATIVE ROLLBACK>"), std::string::npos) << log;
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
    Wine("reg delete 'HKLM\\Software\\QvUninstallE2E' /f /reg:32");
}

// The last lines of the setup log: the reason line and the end tag.
std::vector<std::string> LastTwo(const std::vector<std::string>& lines) {
    if (lines.size() < 2) return lines;
    return {lines[lines.size() - 2], lines.back()};
}

// A silent install that cannot make its changes fails loudly with the defaults a
// script does not set (NATIVE_ERROR, ABORTONERROR): the run ends with 1603, what
// it changed before (a registry value) is rolled back, nothing is registered,
// and the log's last line says which change failed and why. Both with the
// changes run at once and queued until "Apply Changes".
TEST_F(UninstallTest, FailingSilentInstallEnds1603RolledBackWithTheReason) {
    const std::string script = R"(
[Setup]
ProductCode = {5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}
ProductTitle = Quorvane Uninstall E2E
[Script]
Set Variable: QUEUED | FALSE
Set Variable: NATIVE_ENGINE | TRUE
If: QUEUED | 0 | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
End
Set Variable: TARGETDIR | C:\QvUninstallE2E\
Write Registry: | 2 | Software\QvUninstallE2E | First | before the files | TRUE |
@files product
Install Files: | | $TARGETDIR$ | | | | | | | | |
Apply Changes: | RESULT | TRUE | FALSE
Write to Text File: )" + WinPath(dir / "report.txt") +
                               R"( | RESULT=$RESULT$ | FALSE
)";
    struct Case {
        const char* what;
        bool readOnlyTarget;  // else the payload's app.txt is missing from the data folder
        bool queued;
        std::string reason;  // in the last line
    };
    const Case cases[] = {
        {"read-only target folder, at once", true, false,
         "    Exit code 1603: a change failed at Install Files: "},
        {"read-only target folder, queued", true, true,
         "    Exit code 1603: a change failed at Apply Changes: "},
        {"payload file missing, at once", false, false,
         "    Exit code 1603: a change failed at Install Files: "},
        {"payload file missing, queued", false, true,
         "    Exit code 1603: a change failed at Apply Changes: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "product");
        fs::remove_all(dir / "data");
        MakeProduct();
        ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
        std::string item;  // what the reason names
        if (c.readOnlyTarget) {
            // Immutable: not even root (as whom Wine runs here) may add to it.
            fs::create_directories(app);
            ASSERT_EQ(RunHost("chattr +i '" + app.string() + "'").exitCode, 0);
            item = "C:\\QvUninstallE2E\\";
        } else {
            RemoveFromData("app.txt");
            item = "app.txt";
        }
        const Snapshot before = TakeSnapshot(dir.path());
        fs::remove(dir / "report.txt");
        const RunResult r = Setup(dir / "setup.exe", {c.queued ? "QUEUED=TRUE" : "QUEUED=FALSE"});
        if (c.readOnlyTarget) RunHost("chattr -i '" + app.string() + "'");
        EXPECT_EQ(r.exitCode, 1603) << r.output << Log();
        const std::vector<std::string> last = LastTwo(LogLines(dir / "setup.log"));
        ASSERT_EQ(last.size(), 2u) << Log();
        EXPECT_EQ(last[0].rfind(c.reason, 0), 0u) << last[0];
        EXPECT_NE(last[0].find(item), std::string::npos) << last[0];
        EXPECT_NE(last[0].find("; the changes were rolled back"), std::string::npos) << last[0];
        EXPECT_EQ(last[1], "</Quorvane>");
        EXPECT_NE(Log().find("      <NATIVE ROLLBACK>"), std::string::npos) << Log();
        EXPECT_FALSE(fs::exists(dir / "report.txt"));  // the run ended at the failure
        EXPECT_EQ(Wine("uninstaller --list").output.find(kTitle), std::string::npos);
        const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
        EXPECT_TRUE(left.empty()) << Joined(left);
        fs::remove_all(app);
    }
}

// An author who sets NATIVE_ERROR "IGNORE" keeps going without what failed: the
// silent run ends with 0 and the script learns the result.
TEST_F(UninstallTest, SilentRunWithIgnoreGoesOnWithoutTheFailedChange) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(FilesScript("Set Variable: NATIVE_ERROR | IGNORE\n", "went on"),
                           dir / "setup.exe"));
    RemoveFromData("app.txt");
    const RunResult r = Setup(dir / "setup.exe", {});
    EXPECT_EQ(r.exitCode, 0) << r.output << Log();
    EXPECT_EQ(Report(), "went on\r\n");
    EXPECT_FALSE(fs::exists(app / "app.txt"));
    EXPECT_EQ(LogLines(dir / "setup.log").back(), "</Quorvane>");
    fs::remove_all(app);
}

// A file that another program holds open is replaced at the next restart: the
// run succeeds with 3010 and says why; REBOOTCOMPUTER tells the script.
TEST_F(UninstallTest, FileInUseEndsWith3010) {
    MakeProduct();
    ASSERT_TRUE(BuildSetup(FilesScript("Set Variable: NATIVE_OVERWRITE | ALWAYS\n"
                                       "Set Variable: NATIVE_OVERWRITE_OLDER | TRUE\n",
                                       "REBOOTCOMPUTER=$REBOOTCOMPUTER$"),
                           dir / "setup.exe"));
    fs::create_directories(app);
    std::ofstream(app / "app.txt", std::ios::binary) << "the old application";
    {
        BackgroundWine holder(Win32Dir() / "tests" / "win" / "qvhold.exe",
                              {"C:\\QvUninstallE2E\\app.txt", "120"});
        bool holding = false;
        for (int i = 0; i < 120 && !holding; ++i) {
            holding = holder.Output().find("qvhold: holding") != std::string::npos;
            if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(holding) << holder.Output();
        const RunResult r = Setup(dir / "setup.exe", {});
        EXPECT_EQ(r.exitCode, 3010) << r.output << Log();
    }
    EXPECT_EQ(Report(), "REBOOTCOMPUTER=TRUE\r\n");
    const std::vector<std::string> last = LastTwo(LogLines(dir / "setup.log"));
    EXPECT_EQ(last,
              (std::vector<std::string>{
                  "    Exit code 3010: a restart of Windows is needed to complete the changes",
                  "</Quorvane>"}));
    EXPECT_EQ(ReadFile(app / "bin" / "tool.dat").size(), 70000u);  // the rest is in place
    // The restart puts the new file in place.
    Wine("wineboot -r");
    EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
    fs::remove_all(app);
}

// A user's Cancel on the progress page, confirmed: the install stops after it
// began and is rolled back to where the machine was. (The script waits for the
// Cancel before "Apply Changes", so that the test does not race the copy: the
// worker starts with the cancel pending, copies until the spooler sees it and
// asks it to stop, and the rollback follows.)
TEST_F(UninstallTest, CancelOnTheProgressPageRollsBack) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    // Enough files that the copy is still running when the driver presses Cancel.
    for (int i = 0; i < 600; ++i) {
        const fs::path folder = dir / "product" / ("part" + std::to_string(i / 100));
        fs::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(i) + ".txt"), std::ios::binary) << i;
    }
    const fs::path res = dir / "res";
    fs::create_directories(res);
    for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
        fs::copy_file(e.path(), res / e.path().filename());
    const std::string script = R"(
[Setup]
ProductCode = {5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}
ProductTitle = Quorvane Uninstall E2E
[Script]
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: ABORTONERROR | TRUE
Set Variable: TARGETDIR | C:\QvUninstallE2E\
Write Registry: | 2 | Software\QvUninstallE2E | First | before the files | TRUE |
@files product
Install Files: | | $TARGETDIR$ | | | | | | | | |
Set Variable: ZEPH_IsCancelled | FALSE
Display Dialog: progress | MODE | FALSE
While: ZEPH_IsCancelled | 0 | FALSE
Set Variable: WAITING | TRUE
Wend
Apply Changes: | RESULT | TRUE | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", true, res));
    const Snapshot before = TakeSnapshot(dir.path());
    BackgroundWine setup(dir / "setup.exe", {"/l=" + WinPath(dir / "setup.log")});
    BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe",
                          {WinPath(res / "progress.dfm"), "--set", std::string("TITLE=") + kTitle,
                           // the status line shows PROGRESSTEXT, which nothing set
                           "--want", "StatusText.Text=", "--press", "Cancel", "--confirm"});
    EXPECT_EQ(driver.Wait(120), std::optional<int>(0)) << driver.Output();
    // The engine says so, and waits for OK.
    BackgroundWine message(Win32Dir() / "tests" / "win" / "dialog_driver.exe", {"--message"});
    EXPECT_EQ(message.Wait(120), std::optional<int>(0)) << message.Output();
    EXPECT_NE(message.Output().find("Setup cancelled"), std::string::npos) << message.Output();
    // The user's cancel: 1602, and the log's last line says so.
    EXPECT_EQ(setup.Wait(120), std::optional<int>(1602));
    EXPECT_EQ(LastTwo(LogLines(dir / "setup.log")),
              (std::vector<std::string>{"    Exit code 1602: the user cancelled the setup at Apply "
                                        "Changes; the changes were rolled back",
                                        "</Quorvane>"}));
    const std::string log = Log();
    EXPECT_NE(log.find("      <NATIVE ROLLBACK>"), std::string::npos) << log;
    // The copy did not run to its end. (How far it got is up to the worker:
    // the cancel is pending when "Apply Changes" starts, and the waiting main
    // thread passes it on at its first 50 ms poll, before or after the first file.)
    const std::string install = log.substr(0, log.find("      <NATIVE ROLLBACK>"));
    EXPECT_EQ(install.find("file599.txt >"), std::string::npos);
    EXPECT_EQ(install.find("      </NATIVE DELAYEDINSTALL>"), std::string::npos);
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// A modify run changes a component's state and remembered variables, one of
// them after its "Apply Changes": the instance data saved at the end of the run
// holds them all, and the next maintenance run starts from them. The modify
// run also unpins the stored pin list (the shortcut recorded with pin flags at
// the install) before its changes.
TEST_F(UninstallTest, ModifyRunLeavesItsChoicesInTheInstanceData) {
    MakeProduct();
    const std::string script = R"(
[Setup]
ProductCode = {5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}
ProductTitle = Quorvane Uninstall E2E
[ComponentSizes]
Extras = 3072000
[Script]
Set Variable: MODIFY | FALSE
Set Variable: REMOVE | FALSE
Set Variable: REPORTONLY | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
If: MAINTENANCE | 0 | FALSE
Set Variable: TARGETDIR | C:\QvUninstallE2E\
Define Component: Core | TRUE | Core
Define Component: Extras | TRUE | Extras
Set Variable: EDITION$ZEPH$ZEPH$TRUE | Standard
End
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
If: REPORTONLY | 0 | FALSE
If: MODIFY | 0 | TRUE
Set Component State: Extras | FALSE
Set Variable: EDITION$ZEPH$ZEPH$TRUE | Modified
Apply Changes: | RESULT | FALSE | TRUE
End
@files product
@component Core
Install Files: | | $TARGETDIR$ | | | | | | | | |
Create Shortcut: $TARGETDIR$app.txt | Pinned App | $TARGETDIR$Menu | The app | | $TARGETDIR$ | | | "|7X"
Apply Changes: | RESULT | TRUE | FALSE
Set Variable: LASTRUN$ZEPH$ZEPH$TRUE | modify=$MODIFY$
End
End
Get Component State: Extras | EXTRAS
Write to Text File: )" + WinPath(dir / "report.txt") +
                               R"( | EXTRAS=$EXTRAS$ EDITION=$EDITION$ LASTRUN=$LASTRUN$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    const Snapshot before = TakeSnapshot(dir.path());
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    const std::string pin =
        "C:\\QvUninstallE2E\\Menu\\Pinned App.lnk|7X|C:\\QvUninstallE2E\\app.txt";
    struct Run {
        std::vector<std::string> args;
        const char* report;
        // The uninstall entry's size in KB: Core's files (70,015 bytes), and
        // Extras (3,072,000 bytes) while it is chosen.
        const char* size;
    };
    for (const Run& run : {
             Run{{}, "EXTRAS=TRUE EDITION=Standard LASTRUN=modify=FALSE\r\n", "0xbfd"},
             Run{{"MODIFY=TRUE"}, "EXTRAS=FALSE EDITION=Modified LASTRUN=modify=TRUE\r\n", "0x45"},
             // The next run finds what the modify run chose.
             Run{{"REPORTONLY=TRUE"},
                 "EXTRAS=FALSE EDITION=Modified LASTRUN=modify=TRUE\r\n",
                 "0x45"},
         }) {
        SCOPED_TRACE(run.args.empty() ? "install" : run.args[0]);
        fs::remove(dir / "report.txt");
        const RunResult r = Setup(dir / "setup.exe", run.args);
        ASSERT_EQ(r.exitCode, 0) << r.output << Log();
        EXPECT_EQ(Report(), run.report) << Log();
        // The pin list is the instance's .lnk list.
        EXPECT_EQ(ReadFile(cache / "setup.lnk"), pin + "\r\n");
        const std::string size =
            Wine("reg query '" + kUninstallKey + "' /v EstimatedSize /reg:32").output;
        EXPECT_NE(size.find(std::string("EstimatedSize    REG_DWORD    ") + run.size),
                  std::string::npos)
            << size;
    }
    // The modify run's log: the stored pin unpinned before its uninstall pass.
    fs::remove(dir / "report.txt");
    ASSERT_EQ(Setup(dir / "setup.exe", {"MODIFY=TRUE"}).exitCode, 0) << Log();
    const std::string log = Log();
    const size_t unpin = log.find("      <NATIVE UNPIN>\r\n        < " + pin + " >\r\n");
    EXPECT_NE(unpin, std::string::npos) << log;
    EXPECT_LT(unpin, log.find("      <NATIVE UNINSTALL>")) << log;
    EXPECT_NE(log.find("      <NATIVE PIN>\r\n        < " + pin + " >\r\n"), std::string::npos)
        << log;
    EXPECT_NE(ReadFile(cache / "setup.dat").find("LASTRUN\r\nmodify=TRUE\r\n"), std::string::npos);

    ASSERT_EQ(Setup(dir / "setup.exe", {"REMOVE=TRUE"}).exitCode, 0) << Log();
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// Revision 2 of an installed product: it finds revision 1's install log
// (NATIVE_OLDLOG, RECOMMENDEDUPGRADE), undoes it through NATIVE_LOGGING, which
// also removes revision 1's engine cache, and installs itself. Afterwards only
// revision 2's files and registration are there, and its removal leaves the
// prefix as it was before revision 1.
TEST_F(UninstallTest, NewRevisionRemovesTheOldThroughItsLogAndInstallsItself) {
    auto build = [&](const char* revision, const char* version, const std::string& folder) {
        const fs::path files = dir / folder / "files";
        fs::create_directories(files);
        std::ofstream(files / "app.txt", std::ios::binary) << "version " << version;
        std::ofstream(files / (std::string("only") + version + ".txt"), std::ios::binary)
            << version;
        const std::string script =
            std::string(R"(
[Setup]
ProductCode = {5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}
RevisionCode = )") +
            revision + R"(
ProductTitle = Quorvane Uninstall E2E
DisplayVersion = )" +
            version + R"(.0
[Script]
Set Variable: REMOVE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: ABORTONERROR | TRUE
Set Variable: TARGETDIR | C:\QvUninstallE2E\
Write to Text File: )" +
            WinPath(dir / "report.txt") +
            R"( | MAINTENANCE=$MAINTENANCE$ NEEDSUPGRADE=$NEEDSUPGRADE$ RECOMMENDEDUPGRADE=$RECOMMENDEDUPGRADE$ OLDLOG=$NATIVE_OLDLOG$ | FALSE
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
If: RECOMMENDEDUPGRADE | 0 | TRUE
Set Variable: NATIVE_LOGGING | $NATIVE_OLDLOG$
Apply Changes: | OLDRESULT | FALSE | TRUE
Set Variable: NATIVE_LOGGING |
Write to Text File: )" +
            WinPath(dir / "report.txt") +
            R"( | OLDRESULT=$OLDRESULT$ | FALSE
End
@files files
Install Files: | | $TARGETDIR$ | | | | | | | | |
Write Registry: | 2 | Software\QvUninstallE2E | Version | )" +
            version + R"( | TRUE |
Write Registry: | 2 | Software\QvUninstallE2E\Only)" +
            version + R"( | Value | x | TRUE |
Apply Changes: | RESULT | TRUE | FALSE
End
)";
        return BuildSetup(script, dir / folder / "setup.exe");
    };
    ASSERT_TRUE(build(kRevisionOne, "1", "one"));
    ASSERT_TRUE(build(kRevisionTwo, "2", "two"));
    const Snapshot before = TakeSnapshot(dir.path());
    const fs::path programData = WinePrefix() / "drive_c" / "ProgramData";

    ASSERT_EQ(Setup(dir / "one" / "setup.exe", {}).exitCode, 0) << Log();
    ASSERT_TRUE(fs::exists(programData / kRevisionOne / "setup.exe"));
    fs::remove(dir / "report.txt");

    const RunResult r = Setup(dir / "two" / "setup.exe", {});
    ASSERT_EQ(r.exitCode, 0) << r.output << Log();
    // Not installed in this revision, no installer package: no maintenance and
    // no installer upgrade, but the older revision's native log.
    EXPECT_EQ(Report(), std::string("MAINTENANCE=FALSE NEEDSUPGRADE=FALSE RECOMMENDEDUPGRADE=TRUE "
                                    "OLDLOG=C:\\ProgramData\\") +
                            kRevisionOne + "\\" + kProduct + "\r\nOLDRESULT=COMPLETE\r\n")
        << Log();
    EXPECT_NE(Log().find("      <NATIVE UNINSTALL>"), std::string::npos);
    EXPECT_FALSE(fs::exists(programData / kRevisionOne)) << "the old engine cache stays";
    EXPECT_TRUE(fs::exists(programData / kRevisionTwo / "setup.exe"));
    EXPECT_FALSE(fs::exists(app / "only1.txt"));
    EXPECT_EQ(ReadFile(app / "app.txt"), "version 2");
    EXPECT_EQ(ReadFile(app / "only2.txt"), "2");
    const std::string values = Wine("reg query 'HKLM\\Software\\QvUninstallE2E' /s /reg:32").output;
    EXPECT_NE(values.find("Version    REG_SZ    2"), std::string::npos) << values;
    EXPECT_EQ(values.find("Only1"), std::string::npos) << values;
    // One registration, revision 2's.
    const std::string entry = Wine("reg query '" + kUninstallKey + "' /reg:32").output;
    EXPECT_NE(entry.find("DisplayVersion    REG_SZ    2.0"), std::string::npos) << entry;
    EXPECT_NE(entry.find(kRevisionTwo), std::string::npos) << entry;
    EXPECT_NE(Wine(std::string("reg query 'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") +
                   kProduct + "' /reg:32")
                  .output.find(kRevisionTwo),
              std::string::npos);

    // As the uninstall entry says.
    ASSERT_EQ(Setup(dir / "two" / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"}).exitCode, 0)
        << Log();
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left) << Log();
}

}  // namespace
}  // namespace qv::e2e
