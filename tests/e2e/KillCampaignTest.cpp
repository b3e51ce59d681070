// The kill campaign: a silent native install of a product with 500 files,
// registry values in both views, INI entries (one of them over a value the
// machine had), an environment variable, a shortcut and a service that it installs
// and starts is killed at instants
// spread over the install (random, seeded, reproducible). Each time the setup
// is run again, which finds the killed run's write-ahead record and rolls it
// back before its first command; the prefix must then be exactly as before the
// install, or, for a kill after the install had completed, exactly as after a
// complete install (the service installed as configured, and running). Nothing may
// be left behind or lost.
//
// CI runs a few kills (QV_KILL_COUNT, default 4; QV_KILL_SEED, default 1);
// tests/e2e/kill-campaign runs the full campaign and prints its tally.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

constexpr const char* kProduct = "{8E2C4B17-6A3D-4F09-B5E1-2C7D9A0F3B64}";
constexpr const char* kService = "QvKillCampaignSvc";

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The service as the service manager keeps it: its configuration values, and
// its state ("absent" when there is none).
std::string ServiceState() {
    std::string state;
    auto keep = [&](const std::string& output, std::initializer_list<const char*> names) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (const char* name : names)
                if (line.find(name) != std::string::npos) state += line + "\n";
        }
    };
    const RunResult config = Wine(
        std::string("reg query 'HKLM\\System\\CurrentControlSet\\Services\\") + kService + "'");
    if (config.exitCode != 0) return "absent\n";
    keep(config.output, {"    ImagePath    ", "    Start    ", "    Type    ",
                         "    DisplayName    ", "    Description    "});
    keep(Wine(std::string("sc query ") + kService).output, {"STATE"});
    return state;
}

class KillCampaignTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        // The product: two groups of 250 files in nested folders.
        for (int i = 0; i < 500; ++i) {
            const fs::path folder =
                dir / (i < 250 ? "partA" : "partB") / ("sub" + std::to_string(i % 10));
            fs::create_directories(folder);
            std::ofstream(folder / ("f" + std::to_string(i) + ".dat"), std::ios::binary)
                << std::string(200 + i * 7, static_cast<char>('a' + i % 26));
        }
    }
    void TearDown() override { Clean(); }

    // What an install leaves, and the state the machine had before.
    void Clean() {
        Wine(std::string("sc stop ") + kService);
        Wine(std::string("sc delete ") + kService);
        Wine(std::string(
            "reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane "
            "Kill Campaign' /f /reg:32"));
        Wine(std::string(
                 "reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
             kProduct + "' /f /reg:32");
        Wine("reg delete 'HKLM\\Software\\Hollberk' /f /reg:32");
        Wine("reg delete 'HKCU\\Software\\Hollberk' /f");  // what other tests seeded
        for (const char* view : {"32", "64"})
            Wine(std::string("reg delete 'HKLM\\Software\\QvKillCampaign' /f /reg:") + view);
        Wine("reg delete 'HKCU\\Software\\QvKillCampaign' /f");
        Wine("reg delete 'HKCU\\Environment' /v QV_KILL_CAMPAIGN /f");
        fs::remove_all(drive / "QvKillCampaign");
        fs::remove_all(drive / "QvKillShared");
        if (!revision.empty()) fs::remove_all(drive / "ProgramData" / revision);
    }
    // The machine's own state that the install overwrites: a registry value
    // and an INI entry, as they were before.
    void Seed() {
        Wine("reg add 'HKLM\\Software\\QvKillCampaign' /v Existing /d before /f /reg:32");
        fs::create_directories(drive / "QvKillShared");
        std::ofstream(drive / "QvKillShared" / "shared.ini", std::ios::binary)
            << "[Shared]\r\nMode=before\r\nList=x\r\n";
    }

    std::string Script() const {
        return R"(
[Setup]
ProductCode = {8E2C4B17-6A3D-4F09-B5E1-2C7D9A0F3B64}
ProductTitle = Quorvane Kill Campaign
DisplayVersion = 1.4
[Script]
Set Variable: RECOVERONLY | FALSE
Set Variable: REMOVE | FALSE
If: RECOVERONLY | 0 | TRUE
Terminate Install
End
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: ABORTONERROR | TRUE
If: MAINTENANCE | 0 | FALSE
Set Variable: TARGETDIR | C:\QvKillCampaign\
End
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files partA
Install Files: | | $TARGETDIR$A\ | | | | | | | | |
Write Registry: | 2 | Software\QvKillCampaign | Existing | installed | TRUE |
Write Registry: | 2 | Software\QvKillCampaign\Deep\Key | Text | hello | TRUE |
Write Registry: | 2 | Software\QvKillCampaign\Deep | Number | 7 | | TRUE
Edit INI File: C:\QvKillShared\ | shared.ini | 0 | Shared | Mode | installed
Edit INI File: C:\QvKillShared\ | shared.ini | 3 | Shared | List | k
Edit INI File: $TARGETDIR$ | product.ini | 0 | Main | Name | Kill Campaign
@files partB
Install Files: | | $TARGETDIR$B\ | | | | | | | | |
Set 64 Bit Mode: | | TRUE
Write Registry: | 2 | Software\QvKillCampaign | View | 64-bit | TRUE |
Write Registry: | 2 | Software\QvKillCampaign\Native | Bytes | 01 02 03 | | BINARY
Set 64 Bit Mode: TRUE | |
Write Registry: | 1 | Software\QvKillCampaign | User | yes | TRUE |
Set Environment: QV_KILL_CAMPAIGN | on | 0 | 2 | TRUE | FALSE
Create Shortcut: $TARGETDIR$A\sub0\f0.dat | Kill Campaign | $TARGETDIR$Menu | The product | | $TARGETDIR$ | | |
@files )" + (Win32Dir() / "tests" / "win" / "qvservice.exe").string() +
               R"(
Install Service: | $TARGETDIR$Service\ | | QvKillCampaignSvc | Quorvane Kill Campaign | Installed by the kill campaign | 0 | | | | 1 | 1 | | |
Control Service: QvKillCampaignSvc | | 0 | TRUE
Apply Changes: | RESULT | TRUE | FALSE
End
)";
    }
    RunResult Setup(std::vector<std::string> args) {
        args.insert(args.begin(), {"/s", "/l=" + WinPath(dir / "rerun.log")});
        return RunWine(dir / "setup.exe", args, 300);
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"kill"};
    const fs::path drive = WinePrefix() / "drive_c";
    // The engine cache's name (the revision code), known after the first install.
    std::string revision;
};

TEST_F(KillCampaignTest, EveryKillRecoversToBeforeOrToInstalled) {
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    const int kills = EnvNumber("QV_KILL_COUNT", 4);
    const unsigned seed = static_cast<unsigned>(EnvNumber("QV_KILL_SEED", 1));

    // The two states a kill may end in, the time a run takes to reach its first
    // change (a run that ends before it), and the length of a whole install.
    Seed();
    const Snapshot before = TakeSnapshot(dir.path());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Setup({"RECOVERONLY=TRUE"}).exitCode, 0) << ReadUtf16File(dir / "rerun.log");
    const double startSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string serviceBefore = ServiceState();
    ASSERT_EQ(serviceBefore, "absent\n");
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Setup({});
    const double installSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exitCode, 0) << r.output << ReadUtf16File(dir / "rerun.log");
    const Snapshot installed = TakeSnapshot(dir.path());
    ASSERT_FALSE(Differences(before, installed).empty());
    // Installed as configured, on demand, and started by the script.
    const std::string serviceInstalled = ServiceState();
    for (const std::string line :
         {"    ImagePath    REG_SZ    \"C:\\QvKillCampaign\\Service\\qvservice.exe\"\n",
          "    Start    REG_DWORD    0x3\n",
          "    DisplayName    REG_SZ    Quorvane Kill Campaign\n",
          "    Description    REG_SZ    Installed by the kill campaign\n", "RUNNING"})
        ASSERT_NE(serviceInstalled.find(line), std::string::npos) << line << serviceInstalled;
    for (const auto& e : fs::directory_iterator(drive / "ProgramData"))
        if (fs::exists(e.path() / (std::string(kProduct) + ".native.elements.log")))
            revision = e.path().filename().string();
    ASSERT_FALSE(revision.empty());
    auto uninstall = [&] {
        RunResult u = Setup({"REMOVE=TRUE", "MODIFY=FALSE"});  // as the uninstall entry says
        ASSERT_EQ(u.exitCode, 0) << ReadUtf16File(dir / "rerun.log");
        Wine("wineboot -r");  // files in use at the removal go at the restart
        Seed();               // what the install overwrote is the machine's again
        const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
        ASSERT_TRUE(left.empty()) << "after the uninstall:\n"
                                  << Joined(left) << ReadUtf16File(dir / "rerun.log");
        ASSERT_EQ(ServiceState(), serviceBefore) << ReadUtf16File(dir / "rerun.log");
    };
    uninstall();

    // Instants from a little before the first change to a little past a whole
    // install, so that most kills land while the install changes the machine.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> instant(startSeconds * 0.8,
                                                   std::max(installSeconds, startSeconds) * 1.15);
    int toBefore = 0, toInstalled = 0, recovered = 0;
    for (int k = 0; k < kills; ++k) {
        const double at = instant(random);
        SCOPED_TRACE("kill " + std::to_string(k + 1) + " at " + std::to_string(at) + " s (seed " +
                     std::to_string(seed) + ")");
        {
            auto run = std::make_unique<BackgroundWine>(
                dir / "setup.exe",
                std::vector<std::string>{"/s", "/l=" + WinPath(dir / "killed.log")});
            ::usleep(static_cast<useconds_t>(at * 1e6));
            run.reset();  // SIGKILL to the engine, unless it has ended
        }
        r = Setup({"RECOVERONLY=TRUE"});
        ASSERT_EQ(r.exitCode, 0) << ReadUtf16File(dir / "rerun.log");
        const std::string log = ReadUtf16File(dir / "rerun.log");
        recovered += log.find("    <Recovery>") != std::string::npos;
        const Snapshot after = TakeSnapshot(dir.path());
        const std::string service = ServiceState();
        if (after == before && service == serviceBefore) {
            ++toBefore;
        } else if (after == installed && service == serviceInstalled) {
            ++toInstalled;
            uninstall();
        } else {
            ADD_FAILURE() << "neither as before nor installed.\nagainst before:\n"
                          << Joined(Differences(before, after)) << "against installed:\n"
                          << Joined(Differences(installed, after)) << "service:\n"
                          << service << "\nrerun log:\n"
                          << log;
            return;
        }
    }
    std::printf(
        "kill campaign: seed %u, %d kills from %.2f to %.2f s into installs of %.2f s: %d back "
        "to before "
        "(%d of them rolled back by the next run), %d fully installed\n",
        seed, kills, startSeconds * 0.8, std::max(installSeconds, startSeconds) * 1.15,
        installSeconds, toBefore, recovered, toInstalled);
    EXPECT_EQ(toBefore + toInstalled, kills);
}

}  // namespace
}  // namespace qv::e2e
