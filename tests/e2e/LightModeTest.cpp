// A parent setup runs child setups that were built as bare script images (what
// qvscript writes before qvpack appends the engine): one to its end, whose exit
// code the parent reads, one that fails its block check, and one that the user
// cancels from the parent's progress page while it still runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Harness.h"

namespace qv::e2e {
namespace {

std::string Header(const std::string& productCode, const std::string& title) {
    return "[Setup]\nProductCode = " + productCode + "\nProductTitle = " + title + "\n[Script]\n";
}

class LightModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(kids);
        fs::create_directories(dir / "build");
    }
    // The child as a light-mode setup lays it out: the bare image under a program
    // name and its resource archive beside it.
    bool BuildChild(const std::string& name, const std::string& source, bool checked = true) {
        const fs::path built = dir / "build" / (name + ".exe");
        if (!BuildSetup(source, built, checked)) return false;
        fs::copy_file(dir / "build" / (name + ".img"), kids / (name + ".exe"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(dir / "build" / (name + ".res"), kids / (name + ".res"),
                      fs::copy_options::overwrite_existing);
        return true;
    }
    std::string Image(const std::string& name) { return ReadFile(dir / "build" / (name + ".img")); }
    // The child's file is its bare image again, with nothing of the run left.
    void ExpectRestored(const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(kids / (name + ".exe")), Image(name));
        EXPECT_FALSE(fs::exists(kids / (name + ".exe.nox")));
        EXPECT_FALSE(fs::exists(kids / (name + ".exe.to")));
        EXPECT_FALSE(fs::exists(kids / "vro.lib"));
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"light-mode"};
    const fs::path kids = dir / "Child Setups";
};

TEST_F(LightModeTest, ParentRunsChildrenAndReadsTheirExitCodes) {
    const fs::path marker = dir / "child.txt";
    ASSERT_TRUE(BuildChild("seven", Header("{7A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D}", "Seven") +
                                        "Set Variable: MARK | nothing\n"
                                        "Write to Text File: " +
                                        WinPath(marker) +
                                        " | child got $MARK$ | FALSE\n"
                                        "Terminate with Exit Code: 7\n"));
    ASSERT_TRUE(BuildChild("invalid",
                           Header("{8B1C2D3E-4F5A-4B6C-9D7E-8F9A0B1C2D3E}", "Invalid") +
                               "If: TITLE | 0 | x\nSet Variable: A | 1\n",
                           false));
    const fs::path out = dir / "results.txt";
    const std::string parent = Header("{9C2D3E4F-5A6B-4C7D-AE8F-9A0B1C2D3E4F}", "Parent") +
                               "Set Variable: KIDS | " + WinPath(kids) + "\\\n" +
                               "Set Variable: OUT | " + WinPath(out) + "\n" + R"(
Run Light Mode Setup: $KIDS$seven.exe | SEVEN | /s "MARK=the parent's word" | TRUE
Run Light Mode Setup: $KIDS$invalid.exe | INVALID | /s | TRUE
Run Light Mode Setup: $KIDS$missing.exe | MISSING | /s | TRUE
Write to Text File: $OUT$ | seven=$SEVEN$ invalid=$INVALID$ missing=$MISSING$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(parent, dir / "parent.exe"));
    const RunResult r = RunWine(dir / "parent.exe", {"/s"}, 240);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(out), "seven=7 invalid=314 missing=-1\r\n");
    EXPECT_EQ(ReadFile(marker), "child got the parent's word\r\n");
    ExpectRestored("seven");
    ExpectRestored("invalid");
}

// The parent's progress page is up while the child runs a long program; the
// user cancels, and the parent (ABORTONERROR "FALSE") reads -314 and goes on.
// The child goes on too, its file still the runnable setup beside the saved
// image. The next run of the command builds from that saved image and leaves the
// bare image.
TEST_F(LightModeTest, CancelFromTheParentsProgressPage) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    fs::copy_file(Win32Dir() / "tests" / "win" / "qvargs.exe", kids / "qvargs.exe");
    const fs::path marker = dir / "slow.txt";
    // A value given on the command line wins over the script's own.
    ASSERT_TRUE(BuildChild("slow", Header("{AD3E4F5A-6B7C-4D8E-BF9A-0B1C2D3E4F5A}", "Slow") +
                                       "Set Variable: PAUSE | 15000\n"
                                       "Run Program: " +
                                       WinPath(kids) +
                                       "\\qvargs.exe | TRUE | /sleep=$PAUSE$ | TRUE | R\n"
                                       "Write to Text File: " +
                                       WinPath(marker) +
                                       " | slow child ended | FALSE\n"
                                       "Terminate with Exit Code: 5\n"));
    const fs::path res = dir / "res";
    fs::create_directories(res);
    for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
        fs::copy_file(e.path(), res / e.path().filename());
    const fs::path out = dir / "results.txt";
    const std::string parent = Header("{BE4F5A6B-7C8D-4E9F-8A0B-1C2D3E4F5A6B}", "Light Parent") +
                               "Set Variable: KIDS | " + WinPath(kids) + "\\\n" +
                               "Set Variable: OUT | " + WinPath(out) + "\n" + R"(
Display Dialog: progress | MODE | FALSE
Set Variable: ABORTONERROR | FALSE
Set Variable: PROGRESSTEXT | Running the child setup
Run Light Mode Setup: $KIDS$slow.exe | SLOW | /s PAUSE=15000 | TRUE
Write to Text File: $OUT$ | slow=$SLOW$ aborted=$ABORTEDONERROR$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(parent, dir / "parent.exe", true, res));
    BackgroundWine setup(dir / "parent.exe", {});
    // The child is running when the user cancels.
    for (int i = 0; i < 600 && !fs::exists(kids / "qvargs.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(kids / "qvargs.txt")) << setup.Output();
    EXPECT_TRUE(fs::exists(kids / "slow.exe.nox"));
    EXPECT_TRUE(fs::exists(kids / "vro.lib"));
    const RunResult driver =
        RunWine(Win32Dir() / "tests" / "win" / "dialog_driver.exe",
                {WinPath(res / "progress.dfm"), "--set", "TITLE=Light Parent", "--no-tab-walk",
                 "--want", "StatusText.Text^=", "--press", "Cancel", "--confirm"},
                60);
    EXPECT_EQ(driver.exitCode, 0) << driver.output;
    // The watchdog ends the wait 5 s later: the parent says so and goes on.
    const RunResult box =
        RunWine(Win32Dir() / "tests" / "win" / "dialog_driver.exe", {"--message"}, 120);
    EXPECT_NE(box.output.find("text: Setup cancelled"), std::string::npos) << box.output;
    const std::optional<int> parentCode = setup.Wait(60);
    ASSERT_TRUE(parentCode) << setup.Output();
    EXPECT_EQ(*parentCode, 0) << setup.Output();
    EXPECT_EQ(ReadFile(out), "slow=-314 aborted=TRUE\r\n");
    EXPECT_FALSE(fs::exists(marker));  // the parent did not wait for the child's end
    // The child still runs from its file; the saved image waits beside it.
    EXPECT_EQ(ReadFile(kids / "slow.exe").substr(0, 2), "MZ");
    EXPECT_EQ(ReadFile(kids / "slow.exe.nox"), Image("slow"));
    for (int i = 0; i < 600 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(marker), "slow child ended\r\n");  // it ran on to its end

    // Again, waited for to its end, from the saved image.
    fs::remove(marker);
    const std::string again = Header("{CF5A6B7C-8D9E-4FA0-9B1C-2D3E4F5A6B7C}", "Again") +
                              "Run Light Mode Setup: " + WinPath(kids) +
                              "\\slow.exe | SLOW | /s PAUSE=0 | TRUE\n"
                              "Write to Text File: " +
                              WinPath(out) + " | again=$SLOW$ | FALSE\n";
    ASSERT_TRUE(BuildSetup(again, dir / "again.exe"));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the child's engine has ended
    const RunResult r = RunWine(dir / "again.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(out), "slow=-314 aborted=TRUE\r\nagain=5\r\n");
    EXPECT_EQ(ReadFile(marker), "slow child ended\r\n");
    ExpectRestored("slow");
}

}  // namespace
}  // namespace qv::e2e
