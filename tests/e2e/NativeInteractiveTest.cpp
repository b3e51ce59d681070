// A native installation with a user: the modeless progress page stays up while
// "Apply Changes" runs the delayed queue, and the overwrite question for each
// existing file is answered through the Windows-side click driver (Yes for the
// first file, No for the second). Screenshots of both questions over the
// progress page go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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
    // The queue's weight (three INI entries of 10,240) is the range, run to its end.
    EXPECT_EQ(ReadFile(dir / "report.txt"), "RESULT=COMPLETE\r\nPROGRESS=30720/30720\r\n");
}

}  // namespace
}  // namespace qv::e2e
