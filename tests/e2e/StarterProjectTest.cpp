// A project made by "qvscript new" builds as it is into a working installer: a
// silent run installs the sample product and registers it, a second silent run
// repairs it, so does one started from the list of programs (without the
// installer's folder), and the uninstall entry's command line removes it, the
// engine cache included, leaving the prefix as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

const std::string kEntry =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Product";

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

TEST(StarterProject, InstallsRepairsAndRemovesSilently) {
    SupportFolderSweeper sweeper;
    ScratchDir dir("starter");
    const fs::path project = dir / "myproduct";
    const fs::path app = WinePrefix() / "drive_c" / "Program Files (x86)" / "My Product";
    Wine("reg delete '" + kEntry + "' /f /reg:32");
    fs::remove_all(app);
    const RunResult made =
        RunHost(std::string(QV_HOST_TOOLS_DIR) + "/qvscript new " + project.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(BuildSetup(ReadFile(project / "setup.qvs"), project / "setup.exe", true,
                           project / "res"));
    const Snapshot before = TakeSnapshot(dir.path());
    const auto setup = [&](const WindowsProgram& exe, std::vector<std::string> args) {
        args.insert(args.begin(), {"/s", "/l=" + WinPath(dir / "setup.log")});
        const RunResult r = RunWine(exe, args, 180);
        EXPECT_EQ(r.exitCode, 0) << r.output << ReadUtf16File(dir / "setup.log");
    };
    setup(WindowsProgram{WinPath(project / "setup.exe")}, {});
    EXPECT_EQ(ReadFile(app / "readme.txt"), ReadFile(project / "product" / "program" / "readme.txt"));
    EXPECT_EQ(ReadFile(app / "docs" / "guide.txt"),
              ReadFile(project / "product" / "docs" / "guide.txt"));

    // A silent maintenance run repairs.
    ASSERT_TRUE(fs::remove(app / "docs" / "guide.txt"));
    setup(WindowsProgram{WinPath(project / "setup.exe")}, {});
    EXPECT_TRUE(fs::is_regular_file(app / "docs" / "guide.txt"));

    // A repair started from the list of programs (the entry's ModifyPath, the
    // engine cache's copy of the setup) finds the product's files in the cache.
    const std::string query = Wine("reg query '" + kEntry + "' /v ModifyPath /reg:32").output;
    const size_t at = query.find("REG_SZ    ");
    ASSERT_NE(at, std::string::npos) << query;
    const std::string modifyPath = query.substr(at + 10, query.find_first_of("\r\n", at) - at - 10);
    ASSERT_TRUE(fs::remove(app / "docs" / "guide.txt"));
    setup(WindowsProgram{modifyPath}, {});
    EXPECT_TRUE(fs::is_regular_file(app / "docs" / "guide.txt"));

    // The uninstall entry's command line, as Windows starts it.
    WindowsProgram uninstall;
    std::vector<std::string> args;
    ASSERT_TRUE(UninstallCommand(kEntry, uninstall, args));
    EXPECT_EQ(args, (std::vector<std::string>{"REMOVE=TRUE", "MODIFY=FALSE"}));
    setup(uninstall, args);
    Wine("wineboot -r");  // the engine that ran from its cache goes at the next start
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

}  // namespace
}  // namespace qv::e2e
