// The restart commands under Wine: the resume entry (quoted, without the
// command line's overrides) in RunOnce or Run under the root ALLUSERS names,
// the restart asked for after the support folder went, exit code 1641; a
// simulated restart starts the entry's command as Windows would, and the
// resumed run deletes the entry before its first command.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kEntry = "7A3B9C21";  // the product code's first eight characters

class RestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QV_RESTART_STAND_IN", WinPath(dir / "restart.txt").c_str(), 1);
        for (const char* key : {kRunOnce, kRun}) {
            WineReg({"delete", std::string("HKLM\\") + key, "/v", kEntry, "/f", "/reg:32"});
            WineReg({"delete", std::string("HKCU\\") + key, "/v", kEntry, "/f"});
        }
    }
    // The first run writes its stage file and ends with the restart command of
    // MODE; a run that finds the stage file reports that it resumed.
    std::string Script() const {
        const std::string stage = WinPath(dir / "stage.txt"), out = WinPath(dir / "out.txt");
        return R"(
[Setup]
ProductCode = {7A3B9C21-4D5E-4F60-8172-93A4B5C6D7E8}
ProductTitle = Restart E2E
[Script]
Set Variable: MODE | resume
Set Variable: STAGE | missing
Read from Text File: )" + stage + R"( | STAGE
If: STAGE | 0 | missing
    Write to Text File: )" + stage + R"( | first run | FALSE
    If: MODE | 0 | resume
        Reboot and Resume
    Else If: MODE | 0 | login
        Set Variable: ALLUSERS | FALSE
        Reboot and Login
    Else
        Reboot Computer
    End
    Write to Text File: )" + out + R"( | not reached | FALSE
End
Write to Text File: )" + out + R"( | resumed: $CMDLINE$ | FALSE
)";
    }
    // The entry's data ("" when there is none).
    static std::string Entry(const std::string& key) {
        const bool machine = key.rfind("HKLM", 0) == 0;
        const RunResult r = RunHost(std::string(QV_WINE) + " reg query '" + key + "' /v " + kEntry +
                                    (machine ? " /reg:32" : ""));
        const size_t at = r.output.find("REG_SZ");
        if (r.exitCode != 0 || at == std::string::npos) return "";
        std::string data = r.output.substr(at + 6);
        data.erase(0, data.find_first_not_of(' '));
        return data.substr(0, data.find_first_of("\r\n"));
    }
    // A restart: Wine's restart runs what Windows runs at its start: the RunOnce entries (each deleted before it
    // runs) and the Run entries. Waits until every program has ended.
    static void Restart() {
        RunHost(std::string(QV_WINE) + " wineboot -r");
        RunHost("WINEPREFIX='" + WinePrefix().string() + "' wineserver -w");
    }

    // A user's log-on after it: Windows starts the command of each Run entry of
    // the user (Wine's restart does not). The command runs from a batch file,
    // which the command shell reads as it stands.
    RunResult Login(const std::string& command) const {
        std::ofstream(dir / "login.bat", std::ios::binary) << command << "\r\n";
        return RunHost(std::string(QV_WINE) + " cmd /c '" + WinPath(dir / "login.bat") + "'");
    }

    static constexpr const char* kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    static constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    SupportFolderSweeper sweeper;
    ScratchDir dir{"restart"};
};

TEST_F(RestartTest, ResumeEntryIsQuotedCarriesNoOverridesAndGoesAtTheNextRun) {
    struct Case {
        const char* mode;
        std::string key;  // "" when no entry is written
        bool once;
    };
    const Case cases[] = {
        {"resume", std::string("HKLM\\") + kRunOnce, true},
        {"login", std::string("HKCU\\") + kRun, false},
        {"computer", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        fs::remove(dir / "stage.txt");
        fs::remove(dir / "out.txt");
        // A folder with a blank: unquoted, Windows would look for "...\with.exe".
        const fs::path exe = dir / "with blank" / "setup.exe";
        fs::create_directories(exe.parent_path());
        ASSERT_TRUE(BuildSetup(Script(), exe));
        const fs::path log = dir / "setup.log";
        RunResult r = RunWine(exe, {"/s", "/l=" + WinPath(log), std::string("MODE=") + c.mode,
                                    "PASSWORD=secret"});
        EXPECT_EQ(r.exitCode, 1641) << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.txt")) << "the run ended at the restart command";
        const std::vector<std::string> lines = LogLines(log);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.back(), "</Quorvane>");
        EXPECT_EQ(lines[lines.size() - 2], "    Exit code 1641: the setup started a restart of Windows");
        EXPECT_EQ(lines[lines.size() - 3], "    Restart of Windows requested");
        EXPECT_EQ(lines[lines.size() - 4], "  </CachedSupportDir>") << "the support folder went first";
        EXPECT_EQ(ReadFile(dir / "restart.txt"), "restart\r\n");
        fs::remove(dir / "restart.txt");
        // The valued switches' values are read in lower case.
        const std::string expected = "\"" + WinPath(exe) + "\" /s /l=" + AsciiLower(WinPath(log));
        if (c.key.empty()) {
            for (const char* key : {kRunOnce, kRun}) {
                EXPECT_EQ(Entry(std::string("HKLM\\") + key), "");
                EXPECT_EQ(Entry(std::string("HKCU\\") + key), "");
            }
            continue;
        }
        EXPECT_EQ(Entry(c.key), expected);
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(has("    Resume entry: " + c.key + "\\" + kEntry + " = " + expected));
        EXPECT_TRUE(has("    Resume entry: 2 command-line override(s) not carried over the restart"));

        // RunOnce: the restart runs it. Run: the user's log-on runs it (a
        // restart before it changes nothing that the test could see).
        if (c.once) {
            Restart();
        } else {
            r = Login(Entry(c.key));
            EXPECT_EQ(r.exitCode, 0) << r.output;
        }
        EXPECT_EQ(ReadFile(dir / "out.txt"), "resumed: /s /l=" + AsciiLower(WinPath(log)) + "\r\n");
        EXPECT_EQ(Entry(c.key), "") << "the resumed run deleted the entry";
    }
}

}  // namespace
}  // namespace qv::e2e
