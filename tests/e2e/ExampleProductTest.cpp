// The example product (examples/example.qvs, put together with its product files
// and programs by the win32 build in build/win32/example) as a user meets it: a
// silent install puts the chosen components' files, the registry values, the
// Start menu shortcut and the uninstall entry in place; the uninstall entry's own
// command line removes it all, and the prefix is then as it was before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

// The uninstall entry's command line split as Windows starts it: the quoted
// program, then the arguments.
bool UninstallCommand(WindowsProgram& program, std::vector<std::string>& args) {
    const RunResult r = Wine("reg query '" + kEntry + "' /v UninstallString /reg:32");
    const size_t open = r.output.find('"');
    const size_t close = open == std::string::npos ? open : r.output.find('"', open + 1);
    if (r.exitCode != 0 || close == std::string::npos) return false;
    program.path = r.output.substr(open + 1, close - open - 1);
    std::istringstream words(
        r.output.substr(close + 1, r.output.find_first_of("\r\n", close) - close - 1));
    for (std::string word; words >> word;) args.push_back(word);
    return true;
}

class ExampleProductTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // What an earlier, failed run may have left.
        Wine("reg delete '" + kEntry + "' /f /reg:32");
        Wine("reg delete '" + kSettings + "' /f /reg:32");
        fs::remove_all(app);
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
};

TEST_F(ExampleProductTest, SilentInstallThenTheUninstallEntryLeavesThePrefixAsBefore) {
    const Snapshot before = TakeSnapshot(dir.path());

    RunResult r = Setup(WindowsProgram{WinPath(dir / "setup.exe")}, {}, "install.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << Log("install.log");
    const std::string report = ReadFile(dir / "report.txt");
    EXPECT_NE(report.find("changes applied: COMPLETE\r\nfinished with exit code 0\r\n"),
              std::string::npos)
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
    ASSERT_TRUE(UninstallCommand(uninstall, args));
    EXPECT_EQ(args, (std::vector<std::string>{"REMOVE=TRUE", "MODIFY=FALSE"}));
    r = Setup(uninstall, args, "uninstall.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << Log("uninstall.log");
    // The engine that ran from its cache goes at the next start of Windows.
    Wine("wineboot -r");
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

}  // namespace
}  // namespace qv::e2e
