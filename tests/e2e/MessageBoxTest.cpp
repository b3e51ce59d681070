// "MessageBox", "MessageBalloon" and "System Tray" under Wine: real message boxes
// over a wizard page, answered by the Windows-side driver (qvclick), with the
// answers in the script's report; the balloon and the tray icon on screen
// (photographed to <build>/screenshots/); and the same script run silently.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {8A1F2B3C-4D5E-4F60-9172-8394A5B6C7D8}
ProductTitle = Message Test
[Script]
Set Variable: TITLE | Message Test
)";

// A modeless wizard page owns the boxes; the icon goes to the tray with a
// balloon; a restart question (warning, OK/Cancel) and a Yes/No question follow.
const std::string kBody = R"(
Set Variable: REBOOTNOW | OK
Display Dialog: welcome | MODE | FALSE
System Tray: | TRUE | |
MessageBalloon: $TITLE$ | Balloon text for the tray | 1 | 5
MessageBox: $TITLE$ Restart | Restart now?$NEWLINE$$NEWLINE$Changes need a restart. | 2 | 2 | REBOOTNOW
Write to Text File: $REPORT$ | restart=$REBOOTNOW$ | FALSE
MessageBox: $TITLE$ Question | Keep the settings? | 1 | 4 | keep
Write to Text File: $REPORT$ | keep=$KEEP$ | FALSE
System Tray: TRUE | | |
System Tray: | | | TRUE
Write to Text File: $REPORT$ | done | FALSE
)";

class MessageBoxTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"msgbox"};

    bool Build() {
        const fs::path res = dir / "res";
        fs::create_directories(res);
        for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
            fs::copy_file(e.path(), res / e.path().filename());
        return BuildSetup(kHeader + "Set Variable: REPORT | " + WinPath(dir / "report.txt") + kBody,
                          dir / "setup.exe", true, res);
    }
};

TEST_F(MessageBoxTest, TheDriverAnswersAndTheScriptReportsTheWords) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(Build());
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    BackgroundWine setup(dir / "setup.exe", {});
    ASSERT_TRUE(WaitForWindow("Message Test Restart", 120)) << setup.Output();
    ::usleep(4000 * 1000);  // the box drawn, and the balloon (the system shows it after a delay)
    RunHost("import -window root " + (shots / "message-box.png").string());
    EXPECT_TRUE(ClickButton("Message Test Restart", "Cancel")) << setup.Output();
    EXPECT_TRUE(ClickButton("Message Test Question", "Yes")) << setup.Output();
    EXPECT_EQ(setup.Wait(120), std::optional<int>(0)) << setup.Output();
    EXPECT_EQ(ReadFile(dir / "report.txt"), "restart=CANCEL\r\nkeep=YES\r\ndone\r\n");
}

TEST_F(MessageBoxTest, SilentRunShowsNothingAndDeclines) {
    ASSERT_TRUE(Build());
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "report.txt"), "restart=CANCEL\r\nkeep=NO\r\ndone\r\n");

    // An answer given on the command line stands in a silent run.
    fs::remove(dir / "report.txt");
    r = RunWine(dir / "setup.exe", {"/s", "REBOOTNOW=OK", "KEEP=YES"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "report.txt"), "restart=OK\r\nkeep=YES\r\ndone\r\n");
}

}  // namespace
}  // namespace qv::e2e
