// Scripts run inside real setups under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {0A1B2C3D-1111-2222-3333-444455556666}
ProductTitle = Script Run
[Script]
)";

class ScriptRunTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"scriptrun"};
};

// The expected lines are the branch's sum and check line, the Repeat loop's n=9 and n=8, and the
// first line read back with eof=FALSE. No "after the end" line may appear, since Terminate stops
// the run there.
TEST_F(ScriptRunTest, ComputesWritesResultsAndEndsWithItsExitCode) {
    const fs::path out = dir / "results.txt";
    const std::string script = kHeader + "Set Variable: OUT | " + WinPath(out) + R"(
Set Variable: N | 0
Set Variable: SUM | 0
While: N | 2 | 9 | TRUE
    Mathematics: $N$ | 1 | 0 | N
    Mathematics: $SUM$ | $N$ | 0 | SUM
Wend
Evaluate Expression: $SUM$ = "55" and ("a" < "b") | CHECK
If: SUM | 2 | 50
    Write to Text File: $OUT$ | sum=$SUM$ check=$CHECK$ | FALSE
Else
    Write to Text File: $OUT$ | wrong branch | FALSE
End
Repeat
    Mathematics: $N$ | 1 | 1 | N
    Write to Text File: $OUT$ | n=$N$ | FALSE
Until: N | 0 | 8
Read from Text File: $OUT$ | FIRST | EOF
Write to Text File: $OUT$ | first=$FIRST$ eof=$EOF$ | FALSE
Terminate with Exit Code: 1603
Write to Text File: $OUT$ | after the end | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s"});
    // The process exit code is the one given to Terminate with Exit Code.
    EXPECT_EQ(r.exitCode, 1603) << r.output;
    EXPECT_EQ(ReadFile(out),
              "sum=55 check=TRUE\r\nn=9\r\nn=8\r\nfirst=sum=55 check=TRUE eof=FALSE\r\n");
}

// The component sizes the engine starts with: the bytes of the files each
// component installs, as qvscript counted them, or the size the source gives.
TEST_F(ScriptRunTest, ComponentSizesComeFromTheImage) {
    fs::create_directories(dir / "product" / "bin");
    fs::create_directories(dir / "docs");
    std::ofstream(dir / "product" / "app.exe", std::ios::binary) << std::string(3000, 'a');
    std::ofstream(dir / "product" / "bin" / "lib.dll", std::ios::binary) << std::string(72, 'b');
    std::ofstream(dir / "docs" / "guide.txt", std::ios::binary) << std::string(1234, 'c');
    const fs::path out = dir / "sizes.txt";
    const std::string script = kHeader + "Set Variable: OUT | " + WinPath(out) + R"(
Define Component: Program Files | TRUE | The program
Define Component: Help | TRUE | The guide
Define Component: Samples | FALSE | Samples
Get Component Space: Program Files | PROGRAM
Get Component Space: help | HELP
Get Component Space: Samples | SAMPLES
Get Component Space: | TOTAL
Write to Text File: $OUT$ | $PROGRAM$ $HELP$ $SAMPLES$ $TOTAL$ | FALSE
If: OUT | 0 | never
    @component Program Files
    @files product
    Install Files: | | $TARGETDIR$
    @component Help
    @files docs\guide.txt
    Install Files: | | $TARGETDIR$
End
[ComponentSizes]
Samples = 777
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The total counts the selected components only.
    EXPECT_EQ(ReadFile(out), "3072 1234 777 4306\r\n");
}

TEST_F(ScriptRunTest, ValidationFailureExitsWith314) {
    const std::string script = kHeader + "If: TITLE | 0 | x\nSet Variable: A | 1\n";
    // The compiler refuses it, naming the place...
    const fs::path src = dir / "bad.qvs";
    std::ofstream(src) << script;
    RunResult compiled = RunHost(std::string(QV_HOST_TOOLS_DIR) + "/qvscript " + src.string() +
                                 " -o " + (dir / "bad.img").string());
    EXPECT_EQ(compiled.exitCode, 1);
    // The If sits on the line after the header's five newlines, so this gives "6".
    const std::string ifLine = std::to_string(std::count(kHeader.begin(), kHeader.end(), '\n') + 1);
    EXPECT_NE(compiled.output.find("bad.qvs:" + ifLine + ": Insufficient END statements"),
              std::string::npos)
        << compiled.output;
    // ...and the engine, given it anyway, ends with 314 before any command.
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", false));
    const fs::path log = dir / "setup.log";
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)});
    EXPECT_EQ(r.exitCode, 314) << r.output;
    // The last log line is the opening CompileScript tag with nothing after it, so the run ended
    // during compiling.
    EXPECT_EQ(LogLines(log).back(), "    <CompileScript>");
}

TEST_F(ScriptRunTest, RunTimeErrorInASilentRunEndsWithoutAWindow) {
    const fs::path out = dir / "out.txt";
    ASSERT_TRUE(BuildSetup(kHeader + "Set Variable: OUT | " + WinPath(out) + R"(
Write to Text File: $OUT$ | before | FALSE
Mathematics: 10 | 0 | 3 | R
Write to Text File: $OUT$ | after | FALSE
)",
                           dir / "setup.exe"));
    const fs::path log = dir / "setup.log";
    // A message box would block the run: under a time limit, a window means a failure.
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 60);
    EXPECT_EQ(r.exitCode, 1603) << r.output;  // a failed installation, never a success
    EXPECT_EQ(ReadFile(out), "before\r\n");
    const auto lines = LogLines(log);
    // The error's full text, on one line inside the run block.
    const std::string prefix =
        "    Runtime error in setup script: Source File: setup, Line Number: 8, ";
    const auto error = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        // A line longer than the prefix shows that the error's text follows on the same line.
        return l.rfind(prefix, 0) == 0 && l.size() > prefix.size();
    });
    ASSERT_NE(error, lines.end());
    EXPECT_LT(std::find(lines.begin(), lines.end(), "    <zeph>"), error);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    <zeph>"), 1);
    // One opening tag with no closing tag shows that the run stopped inside the command loop.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    </zeph>"),
              0);  // stopped in the command loop
    EXPECT_EQ(lines.back(), "</Quorvane>");
}

TEST_F(ScriptRunTest, RunTimeErrorInAnInteractiveRunShowsTheErrorBox) {
    // The error box needs an X display, so without one the test is skipped.
    if (!HaveDisplay())
        GTEST_SKIP() << "no X display (run under scripts/test-all, which starts Xvfb)";
    ASSERT_TRUE(
        BuildSetup(kHeader + "Set Variable: TITLE | Broken Product\nMathematics: x | 1 | 0 | R\n",
                   dir / "setup.exe"));
    const fs::path log = dir / "setup.log";
    BackgroundWine run(dir / "setup.exe", {"/l=" + WinPath(log)});
    // The box's title comes from the TITLE the script set.
    EXPECT_TRUE(WaitForWindow("Broken Product - Quorvane Wizard", 60)) << run.Output();
    // The log has the error before the box shows; closing the box ends the run with 1603.
    const auto lines = LogLines(log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("    Runtime error in setup script: Source File: setup, Line Number: 7, ",
                       0) == 0;
    }));
    ASSERT_TRUE(ClickButton("Broken Product - Quorvane Wizard", "OK"));
    // Clicking OK must end the run with 1603 within the limit.
    EXPECT_EQ(run.Wait(60), std::optional<int>(1603)) << run.Output();
}

}  // namespace
}  // namespace qv::e2e
