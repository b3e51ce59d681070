// A native installation with a user: the modeless progress page stays up while
// "Apply Changes" runs the delayed queue, and the overwrite question for each
// existing file is answered through the Windows-side click driver (Yes for the
// first file, No for the second, or "Yes to All" / "No to All" for all of
// them); and the page's bar moving through a queue of
// files, read by the dialog driver while the installation waits for a question
// and once it has ended. Screenshots go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Harness.h"

namespace qv::e2e {
namespace {

class NativeInteractiveTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"native-interactive"};
};

TEST_F(NativeInteractiveTest, OverwriteQuestionsAnsweredOverTheProgressPage) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    fs::create_directories(dir / "product");
    std::ofstream(dir / "product" / "first.txt", std::ios::binary) << "new first";
    std::ofstream(dir / "product" / "second.txt", std::ios::binary) << "new second";
    // The installed copies the questions are about.
    fs::create_directories(dir / "App");
    std::ofstream(dir / "App" / "first.txt", std::ios::binary) << "old first";
    std::ofstream(dir / "App" / "second.txt", std::ios::binary) << "old second";
    const std::string app = WinPath(dir / "App") + "\\";
    const std::string script = R"(
[Setup]
ProductCode = {2F6A0E1C-7B3D-4C5E-8F90-A1B2C3D4E5F6}
ProductTitle = Native Interactive
[Script]
Set Variable: REPORT | )" + WinPath(dir / "report.txt") +
                               R"(
Set Variable: APPDIR | )" + app +
                               R"(
Display Dialog: progress | MODE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: NATIVE_OVERWRITE_OLDER | TRUE
Edit INI File: $APPDIR$ | app.ini | 0 | General | One | 1
Edit INI File: $APPDIR$ | app.ini | 0 | General | Two | 2
@files product
Install Files: | | $APPDIR$ | | | | | | | | |
Edit INI File: $APPDIR$ | app.ini | 0 | General | Three | 3
Apply Changes: | RESULT | TRUE | FALSE
Write to Text File: $REPORT$ | RESULT=$RESULT$ | FALSE
Write to Text File: $REPORT$ | PROGRESS=$ZEPH_thProgress$/$ZEPH_thMax$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", true, Win32Dir() / "forms"));
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    BackgroundWine setup(dir / "setup.exe", {});
    struct Answer {
        const char* button;
        const char* shot;
    };
    for (const Answer& a :
         {Answer{"Yes", "native-overwrite-1.png"}, Answer{"No", "native-overwrite-2.png"}}) {
        SCOPED_TRACE(a.button);
        ASSERT_TRUE(WaitForWindow("Overwrite", 60));
        RunHost("import -window root " + (shots / a.shot).string());
        ASSERT_TRUE(ClickButton("Overwrite", a.button, 30));
    }
    EXPECT_EQ(setup.Wait(60), std::optional<int>(0)) << setup.Output();
    EXPECT_EQ(ReadFile(dir / "App" / "first.txt"), "new first");
    EXPECT_EQ(ReadFile(dir / "App" / "second.txt"), "old second");
    EXPECT_EQ(ReadFile(dir / "App" / "app.ini"), "[General]\r\nOne=1\r\nTwo=2\r\nThree=3\r\n");
    // The range is the queue's weight: three INI entries of 10,240 and the 19 bytes
    // of the two files; the file kept (No) copied none of its 10.
    EXPECT_EQ(ReadFile(dir / "report.txt"), "RESULT=COMPLETE\r\nPROGRESS=30729/30739\r\n");
}

// The "to All" buttons of the overwrite question: the first question answered
// "Yes to All" (or "No to All") is the last one, every file is replaced (or
// kept), and the script reads NATIVE_OVERWRITE as the answer left it.
TEST_F(NativeInteractiveTest, ToAllAnswersTheRemainingFiles) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    struct Scenario {
        const char* button;
        const char* productCode;
        const char* content;  // of every file afterwards
        const char* mode;
        const char* shot;
    };
    const Scenario scenarios[] = {
        {"Yes to All", "{5A1C7E29-4B6D-4E80-9F13-C2D3E4F5A607}", "new", "ALWAYS",
         "native-overwrite-yes-to-all.png"},
        {"No to All", "{6B2D8F3A-5C7E-4F91-A024-D3E4F5A6B718}", "old", "NEVER",
         "native-overwrite-no-to-all.png"},
    };
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.button);
        const fs::path here = dir / s.mode;
        fs::create_directories(here / "product");
        fs::create_directories(here / "App");
        const std::vector<std::string> names = {"one.txt", "two.txt", "three.txt"};
        for (const std::string& name : names) {
            std::ofstream(here / "product" / name, std::ios::binary) << "new";
            std::ofstream(here / "App" / name, std::ios::binary) << "old";
        }
        const std::string script = R"(
[Setup]
ProductCode = )" + std::string(s.productCode) +
                                   R"(
ProductTitle = Native To All
[Script]
Set Variable: REPORT | )" + WinPath(here / "report.txt") +
                                   R"(
Set Variable: APPDIR | )" + WinPath(here / "App") +
                                   R"(\
Display Dialog: progress | MODE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: NATIVE_OVERWRITE_OLDER | TRUE
@files product
Install Files: | | $APPDIR$ | | | | | | | | |
Apply Changes: | RESULT | TRUE | FALSE
Write to Text File: $REPORT$ | RESULT=$RESULT$ | FALSE
Write to Text File: $REPORT$ | OVERWRITE=$NATIVE_OVERWRITE$ | FALSE
)";
        ASSERT_TRUE(BuildSetup(script, here / "setup.exe", true, Win32Dir() / "forms"));
        BackgroundWine setup(here / "setup.exe", {});
        ASSERT_TRUE(WaitForWindow("Overwrite", 60));
        RunHost("import -window root " + (shots / s.shot).string());
        ASSERT_TRUE(ClickButton("Overwrite", s.button, 30));
        // A second question would hold the installation up until the wait ends.
        EXPECT_EQ(setup.Wait(60), std::optional<int>(0)) << setup.Output();
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(here / "App" / name), s.content) << name;
        EXPECT_EQ(ReadFile(here / "report.txt"),
                  "RESULT=COMPLETE\r\nOVERWRITE=" + std::string(s.mode) + "\r\n");
    }
}

// A maintenance run started from the engine cache, where no data folder lies
// beside the engine: before "Install Files" the folder browser asks for the
// setup's sources. A cancel ends the run as cancelled by the user (1602); OK on
// the folder the browser opens with, the desktop, where the user put a copy of
// the setup's data folder (with the marker that qvpack wrote), repairs the file
// from there.
TEST_F(NativeInteractiveTest, MaintenanceRunAsksForTheSources) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    constexpr const char* kProduct = "{7C3E9A4B-6D8F-4A02-B135-E4F5A6B7C829}";
    fs::create_directories(dir / "product");
    std::ofstream(dir / "product" / "app.txt", std::ios::binary) << "the application";
    std::ofstream(dir / "product" / "keep.txt", std::ios::binary) << "installed and kept";
    const fs::path app = dir / "App";
    const std::string script = R"(
[Setup]
ProductCode = )" + std::string(kProduct) +
                               R"(
ProductTitle = Native Sources
[Script]
Set Variable: REMOVE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: NATIVE_OVERWRITE | NEVER
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files product
Install Files: | | )" + WinPath(app) +
                               R"(\ | | | | | | | | |
Write to Text File: )" + WinPath(dir / "report.txt") +
                               R"( | MAINTENANCE=$MAINTENANCE$ DATADIR=$DATADIR$ | FALSE
Apply Changes: | RESULT | TRUE | FALSE
Write to Text File: )" + WinPath(dir / "link.txt") +
                               R"( | $UNINSTALLLINK$ | FALSE
End
)";
    // A run of this test that was cut off may have left the product registered.
    const std::string uninstall = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    for (const std::string& key :
         {uninstall + "Native Sources", uninstall + kProduct,
          std::string("HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct})
        WineReg({"delete", key, "/f", "/reg:32"});
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    ASSERT_TRUE(fs::exists(dir / "data" / kProduct)) << "the data folder marker";
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "report.txt"),
              "MAINTENANCE=FALSE DATADIR=" + WinPath(dir / "data") + "\\\r\n");
    // The engine cache copy, as the uninstall entry starts it.
    std::string link = ReadFile(dir / "link.txt");
    link = link.substr(0, link.find('\r'));
    ASSERT_EQ(AsciiLower(link.substr(0, 3)), "c:\\") << link;
    std::string rel = link.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const fs::path cached = WinePrefix() / "drive_c" / rel;
    ASSERT_TRUE(fs::exists(cached));
    ASSERT_FALSE(fs::exists(cached.parent_path() / "data"));

    // The user's desktop in the prefix, and the copy of the data folder on it.
    fs::path desktop;
    for (const auto& user : fs::directory_iterator(WinePrefix() / "drive_c" / "users"))
        if (user.path().filename() != "Public") desktop = user.path() / "Desktop";
    ASSERT_TRUE(fs::is_directory(desktop));
    fs::remove_all(desktop / "data");
    fs::copy(dir / "data", desktop / "data", fs::copy_options::recursive);
    const std::string dataCopy =
        "C:\\users\\" + desktop.parent_path().filename().string() + "\\Desktop\\data\\";
    fs::remove(app / "app.txt");
    fs::remove(dir / "report.txt");
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    struct Answer {
        const char* button;
        int exitCode;
    };
    for (const Answer& a : {Answer{"Cancel", 1602}, Answer{"OK", 0}}) {
        SCOPED_TRACE(a.button);
        BackgroundWine setup(cached, {});
        ASSERT_TRUE(WaitForWindow("Browse for Folder", 60)) << setup.Output();
        const RunResult seen =
            RunWine(Win32Dir() / "tests" / "win" / "qvwindow.exe", {"Browse for Folder", "30"}, 60);
        EXPECT_NE(seen.output.find("Please locate your original setup sources to continue "
                                   "operation"),
                  std::string::npos)
            << seen.output;
        RunHost("import -window root " + (shots / "native-sources.png").string());
        ASSERT_TRUE(ClickButton("Browse for Folder", a.button, 30));
        EXPECT_EQ(setup.Wait(60), std::optional<int>(a.exitCode)) << setup.Output();
        // The installed files survive a run that has no sources.
        EXPECT_EQ(ReadFile(app / "keep.txt"), "installed and kept");
    }
    EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
    EXPECT_EQ(ReadFile(dir / "report.txt"), "MAINTENANCE=TRUE DATADIR=" + dataCopy + "\r\n");
    fs::remove_all(desktop / "data");
    // Removed again, from the cache copy.
    r = RunWine(cached, {"/s", "REMOVE=TRUE"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The bar of the progress page follows the copies: a third of the bytes are in
// when the first question comes, two thirds at the second, and it is full once
// "Apply Changes" has ended. The dialog driver reads the bar (and the status
// line) at each moment, and the screenshots show it.
TEST_F(NativeInteractiveTest, ProgressBarMovesThroughTheFiles) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    constexpr int kFiles = 30, kSize = 4096;
    // Three groups of files, with one file between them that is there already.
    for (const char* group : {"first", "second", "third"}) {
        fs::create_directories(dir / "product" / group);
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(dir / "product" / group / (std::string(group) + std::to_string(i)),
                          std::ios::binary)
                << std::string(kSize, 'x');
    }
    fs::create_directories(dir / "App");
    for (const char* asked : {"ask1.txt", "ask2.txt"}) {
        std::ofstream(dir / "product" / asked, std::ios::binary) << std::string(kSize, 'n');
        std::ofstream(dir / "App" / asked, std::ios::binary) << "old";
    }
    const std::string app = WinPath(dir / "App") + "\\";
    const fs::path res = dir / "res";
    fs::create_directories(res);
    for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
        fs::copy_file(e.path(), res / e.path().filename());
    std::string script = R"(
[Setup]
ProductCode = {8C2E4A61-5D3B-4F7E-A190-2B3C4D5E6F70}
ProductTitle = Native Progress
[Script]
Set Variable: REPORT | )" +
                         WinPath(dir / "report.txt") +
                         R"(
Set Variable: APPDIR | )" +
                         app +
                         R"(
Display Dialog: progress | MODE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: NATIVE_OVERWRITE_OLDER | TRUE
)";
    for (const char* part : {"first", "ask1.txt", "second", "ask2.txt", "third"})
        script += "@files " + (dir / "product" / part).string() +
                  "\nInstall Files: | | $APPDIR$ | | | | | | | | |\n";
    script += R"(Edit INI File: $APPDIR$ | app.ini | 0 | General | Done | 1
Apply Changes: | RESULT | TRUE | FALSE
Set Variable: ZEPH_IsCancelled | FALSE
While: ZEPH_IsCancelled | 0 | FALSE
Set Variable: WAITING | TRUE
Wend
Write to Text File: $REPORT$ | RESULT=$RESULT$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", true, res));
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path handshake = dir / "handshake";
    fs::create_directories(handshake);
    constexpr int64_t kGroup = int64_t{kFiles} * kSize, kIni = 10240;
    const int64_t range = 3 * kGroup + 2 * kSize + kIni;
    BackgroundWine setup(dir / "setup.exe", {});
    struct Moment {
        const char* question;  // the question that holds the installation, or none
        int64_t position;
        std::string status;  // the end of the status line
        const char* shot;
    };
    const Moment moments[] = {
        {"Overwrite", kGroup, "ask1.txt", "native-progress-1.png"},
        {"Overwrite", 2 * kGroup + kSize, "ask2.txt", "native-progress-2.png"},
        {nullptr, range, "app.ini: [General] Done=1", "native-progress-3.png"},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.shot);
        if (m.question) {
            ASSERT_TRUE(WaitForWindow(m.question, 60));
            // The question is dragged off the bar, to the top left corner.
            ASSERT_EQ(RunWine(Win32Dir() / "tests" / "win" / "qvclick.exe",
                              {"--move", m.question, "0", "0"}, 60)
                          .exitCode,
                      0);
        }
        std::vector<std::string> args = {
            WinPath(res / "progress.dfm"), "--set", "TITLE=Native Progress", "--no-tab-walk",
            // the status line follows at the timer's pace
            "--want", "StatusText.Text^=", "--expect", "StatusText.Text$=" + m.status, "--expect",
            "ProgressBar.Position=" + std::to_string(m.position), "--handshake",
            WinPath(handshake)};
        if (!m.question) args.insert(args.end(), {"--press", "Cancel", "--confirm"});
        BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe", args);
        const fs::path ready = handshake / "progress.ready";
        for (int wait = 0; wait < 600 && !fs::exists(ready) && !driver.Wait(0); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(ready)) << driver.Output();
        RunHost("import -window root " + (shots / m.shot).string());
        std::ofstream(handshake / "progress.shot") << "shot\n";
        EXPECT_EQ(driver.Wait(60), std::optional<int>(0)) << driver.Output();
        fs::remove(ready);
        fs::remove(handshake / "progress.shot");
        if (m.question) {
            ASSERT_TRUE(ClickButton(m.question, "Yes", 30));
        }
    }
    EXPECT_EQ(setup.Wait(60), std::optional<int>(0)) << setup.Output();
    EXPECT_EQ(ReadFile(dir / "App" / "ask2.txt"), std::string(kSize, 'n'));
    EXPECT_EQ(ReadFile(dir / "report.txt"), "RESULT=COMPLETE\r\n");
}

}  // namespace
}  // namespace qv::e2e
