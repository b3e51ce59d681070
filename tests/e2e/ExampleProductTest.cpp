// The example product (examples/example.qvs, put together with its product files
// and programs by the win32 build in build/win32/example) as a user meets it: a
// silent install puts the chosen components' files, the registry values, the
// Start menu shortcut and the uninstall entry in place; the uninstall entry's own
// command line removes it all, and the prefix is then as it was before. Through
// the wizard, driven by keys (tests/win/DialogDriver.cpp): an install, then the
// maintenance page's Modify, Repair and Remove, and a cancel.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ComponentRegistry.h"
#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

const std::string kEntry =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Example";
const std::string kSettings = "HKLM\\Software\\Quorvane Example";

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

class ExampleProductTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // What an earlier, failed run may have left.
        Wine("reg delete '" + kEntry + "' /f /reg:32");
        Wine("reg delete '" + kSettings + "' /f /reg:32");
        Wine("reg delete 'HKLM\\Software\\Hollberk' /f /reg:32");
        fs::remove_all(app);
        fs::remove_all(cache);
        fs::remove(shortcut);
        const fs::path stage = Win32Dir() / "example";
        ASSERT_TRUE(fs::exists(stage / "product" / "program" / "bin" / "example.exe"))
            << "the win32 build puts the example together in " << stage;
        fs::copy(stage / "product", dir / "product", fs::copy_options::recursive);
        fs::create_directories(dir / "res");
        for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
            fs::copy_file(e.path(), dir / "res" / e.path().filename());
        ASSERT_TRUE(
            BuildSetup(ReadFile(stage / "example.qvs"), dir / "setup.exe", true, dir / "res"));
    }
    RunResult Setup(const WindowsProgram& exe, std::vector<std::string> args, const char* log) {
        args.insert(args.begin(), {"/s", "/l=" + WinPath(dir / log)});
        return RunWine(exe, args, 180);
    }
    std::string Log(const char* log) { return ReadUtf16File(dir / log); }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"example"};
    const fs::path app = WinePrefix() / "drive_c" / "Program Files (x86)" / "Quorvane Example";
    const fs::path shortcut = WinePrefix() / "drive_c" / "ProgramData" / "Microsoft" / "Windows" /
                              "Start Menu" / "Programs" / "Quorvane Example.lnk";
    const fs::path cache =
        WinePrefix() / "drive_c" / "ProgramData" / "{1D2C3B4A-5E6F-4071-8293-A4B5C6D7E8F9}";

    // Runs setup.exe and drives its pages, each with the driver's steps; the
    // setup's exit code, or nullopt when it did not end.
    struct Page {
        const char* name;
        std::vector<std::string> steps;
    };
    std::optional<int> Walk(const std::vector<Page>& pages) {
        BackgroundWine setup(dir / "setup.exe", {});
        for (const Page& p : pages) {
            SCOPED_TRACE(p.name);
            std::vector<std::string> args = {WinPath(dir / "res" / (std::string(p.name) + ".dfm")),
                                             "--set", "TITLE=Quorvane Example", "--set",
                                             "VERSION=1.0.0", "--wait", "120", "--no-tab-walk"};
            args.insert(args.end(), p.steps.begin(), p.steps.end());
            BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe", args);
            EXPECT_EQ(driver.Wait(150), std::optional<int>(0)) << driver.Output();
        }
        const std::optional<int> code = setup.Wait(180);
        EXPECT_TRUE(code) << setup.Output();
        return code;
    }
    // The bytes the files of the product's folders hold, as the features count them.
    int64_t BytesOf(const std::vector<const char*>& folders) {
        int64_t bytes = 0;
        for (const char* folder : folders)
            for (const auto& e : fs::recursive_directory_iterator(dir / "product" / folder))
                if (e.is_regular_file()) bytes += static_cast<int64_t>(e.file_size());
        return bytes;
    }
};

TEST_F(ExampleProductTest, SilentInstallThenTheUninstallEntryLeavesThePrefixAsBefore) {
    const Snapshot before = TakeSnapshot(dir.path());

    RunResult r = Setup(WindowsProgram{WinPath(dir / "setup.exe")}, {}, "install.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << Log("install.log");
    const std::string report = ReadFile(dir / "report.txt");
    const std::string last = "changes applied: COMPLETE\r\n";
    EXPECT_TRUE(report.size() >= last.size() &&
                report.compare(report.size() - last.size(), last.size(), last) == 0)
        << report;
    // The components selected by default are installed, the samples are not.
    for (const char* file :
         {"bin/example.exe", "bin/examplelib.dll", "bin/example.ini", "readme.txt", "license.txt",
          "help/guide.html", "help/tutorials/settings.html"})
        EXPECT_TRUE(fs::is_regular_file(app / file)) << file;
    EXPECT_EQ(ReadFile(app / "bin" / "example.ini"),
              ReadFile(dir / "product" / "program" / "bin" / "example.ini"));
    EXPECT_FALSE(fs::exists(app / "samples"));
    EXPECT_TRUE(fs::is_regular_file(shortcut));
    const std::string settings = Wine("reg query '" + kSettings + "' /reg:32").output;
    EXPECT_NE(settings.find("InstallDir    REG_SZ    C:\\Program Files (x86)\\Quorvane Example\\"),
              std::string::npos)
        << settings;
    EXPECT_NE(settings.find("Version    REG_SZ    1.0.0"), std::string::npos) << settings;

    WindowsProgram uninstall;
    std::vector<std::string> args;
    ASSERT_TRUE(UninstallCommand(kEntry, uninstall, args));
    EXPECT_EQ(args, (std::vector<std::string>{"REMOVE=TRUE", "MODIFY=FALSE"}));
    r = Setup(uninstall, args, "uninstall.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << Log("uninstall.log");
    // The engine that ran from its cache goes at the next start of Windows.
    Wine("wineboot -r");
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// The uninstall entry's command started without /s, as the list of programs
// starts it: the removal runs with the progress page, without further pages (a
// page waiting for an answer would keep the run from ending), and leaves nothing.
TEST_F(ExampleProductTest, TheUninstallEntryRemovesWithTheProgressPage) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const Snapshot before = TakeSnapshot(dir.path());
    ASSERT_EQ(Setup(WindowsProgram{WinPath(dir / "setup.exe")}, {}, "install.log").exitCode, 0)
        << Log("install.log");
    WindowsProgram uninstall;
    std::vector<std::string> args;
    ASSERT_TRUE(UninstallCommand(kEntry, uninstall, args));
    const RunResult r = RunWine(uninstall, args, 180);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Wine("wineboot -r");
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// The wizard's install, then the setup started again: the maintenance page with
// Modify (the samples ticked on the features page are installed), Repair (a
// deleted file comes back from the data folder beside setup.exe) and Remove (the
// prefix is as before, the engine cache gone). A cancel ends with 1602 and
// changes nothing.
TEST_F(ExampleProductTest, WizardInstallThenModifyRepairAndRemoveFromTheMaintenancePage) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const Snapshot before = TakeSnapshot(dir.path());
    // The space the chosen features need: the files of the program, the guide
    // and its tutorials (the samples are not chosen at first).
    const std::string required = SizeText(BytesOf({"program", "help", "tutorials"}));
    const std::vector<std::string> licenseRead = {
        "--want", "LicenseMemo.Text^=QUORVANE EXAMPLE LICENSE AGREEMENT",
        "--key",  "PGDN*8",
        "--key",  "TAB",
        "--key",  "UP",
        "--expect", "NextButton.Enabled=True",
        "--key",  "ENTER"};

    // What the features page shows besides its designed texts.
    const auto features = [](std::vector<std::string> steps) {
        steps.insert(steps.begin(), {"--want", "FeatureDescription.Text=The program and its libraries.",
                                     "--want", "FeatureSize.Text$= bytes", "--want",
                                     "RequiredSpace.Text$= bytes", "--want", "AvailableSpace.Text$= MB"});
        return steps;
    };

    EXPECT_EQ(Walk({{"welcome", {"--press", "Cancel", "--confirm"}}}), std::optional<int>(1602));
    EXPECT_FALSE(fs::exists(app));

    ASSERT_EQ(Walk({{"welcome", {"--key", "ENTER"}},
                    {"license", licenseRead},
                    {"destination",
                     {"--want", "TargetEdit.Text=C:\\Program Files (x86)\\Quorvane Example\\",
                      "--want", "RequiredSpace.Text=" + required, "--want",
                      "AvailableSpace.Text$= MB", "--key", "ENTER"}},
                    {"features", features({"--expect", "FeatureTree.Ticked:Samples=False", "--key", "ENTER"})},
                    {"finish", {"--want", "LaunchCheck.Checked=True", "--key", "ENTER"}}}),
              std::optional<int>(0));
    // The finish page's Launch box started the installed program, which greets
    // the user in a box of its own.
    EXPECT_TRUE(ClickButton("Quorvane Example", "OK", 30));
    EXPECT_TRUE(fs::is_regular_file(app / "bin" / "example.exe"));
    EXPECT_TRUE(fs::is_regular_file(app / "help" / "tutorials" / "settings.html"));
    EXPECT_FALSE(fs::exists(app / "samples"));
    EXPECT_TRUE(fs::is_regular_file(shortcut));
    ASSERT_TRUE(fs::is_directory(cache));

    // Modify: the maintenance page opens on Modify; the installed Help keeps its
    // place (no menu opens on it), the Samples are ticked by keys.
    ASSERT_EQ(Walk({{"maintenance",
                     {"--want", "ModifyRadio.Checked=True", "--want", "RepairRadio.Checked=False",
                      "--want", "RemoveRadio.Checked=False", "--key", "ENTER"}},
                    {"features",
                     features({"--key", "DOWN", "--expect", "FeatureTree.Selected=Help", "--key",
                               "APPS", "--no-menu", "--key", "DOWN*2", "--expect",
                               "FeatureTree.Selected=Samples", "--key", "APPS", "--menu", "E",
                               "--expect", "FeatureTree.Ticked:Samples=True", "--key", "ENTER"})}}),
              std::optional<int>(0));
    EXPECT_TRUE(fs::is_regular_file(app / "samples" / "greeting" / "greeting.ini"));
    EXPECT_TRUE(fs::is_regular_file(app / "help" / "guide.html"));

    // Repair: a deleted file is copied again from the data folder.
    ASSERT_TRUE(fs::remove(app / "help" / "guide.html"));
    ASSERT_EQ(Walk({{"maintenance", {"--click", "RepairRadio", "--key", "ENTER"}}}),
              std::optional<int>(0));
    EXPECT_EQ(ReadFile(app / "help" / "guide.html"), ReadFile(dir / "product" / "help" / "guide.html"));
    EXPECT_TRUE(fs::is_regular_file(app / "samples" / "greeting" / "greeting.ini"));

    // Remove: nothing of the product is left, the engine cache included.
    ASSERT_EQ(Walk({{"maintenance", {"--click", "RemoveRadio", "--key", "ENTER"}}}),
              std::optional<int>(0));
    Wine("wineboot -r");  // the engine that ran from its cache goes at the next start
    EXPECT_FALSE(fs::exists(cache));
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

}  // namespace
}  // namespace qv::e2e
