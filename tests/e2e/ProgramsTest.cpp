// A setup that runs a program with arguments (with blanks) and reads its exit
// code, finds and ends processes and windows, checks a service that the test
// installed, and schedules and deletes a task (read back from its .job file).
// The program is qvargs, which records how it was started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <optional>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {0A1B2C3D-6262-2222-3333-444455556666}
ProductTitle = Programs
[Script]
)";

// The tests copy this program into their own folder, and it writes its records (qvargs.txt,
// qvargs.start.txt) beside that copy, which is where the tests read them.
const fs::path kQvargs = Win32Dir() / "tests" / "win" / "qvargs.exe";

// The arguments go into one host command line unchanged, so the caller quotes any path with
// blanks, as the service test does for binPath.
RunResult Sc(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " sc " + args);
}

// Polls every 100 ms, so 30 seconds is 300 tries. An existing but still empty file does not count,
// so a caller never reads a record the program has not written yet.
bool WaitForFile(const fs::path& p, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (fs::exists(p) && fs::file_size(p) > 0) return true;
        ::usleep(100000);
    }
    return false;
}

// The fields of a .job file that the test looks at.
struct JobFile {
    std::string program, parameters, folder;
    // These defaults stay when the file has no trigger or too few bytes for one. A triggerType of
    // 99 and triggers of -1 or 0 tell that case apart from a parsed trigger.
    int triggers = -1;
    uint16_t startHour = 0, startMinute = 0;
    uint32_t triggerType = 99;
    uint16_t days = 0;
};

// Skips the fixed part, then reads the UTF-16LE strings, each led by a 16-bit character count,
// keeping only their low bytes. Past the end of the file, word gives 0, so a short file yields
// empty fields instead of a read out of range.
std::optional<JobFile> ReadJob(const fs::path& p) {
    const std::string b = ReadFile(p);
    size_t at = 0x44 + 2;  // the fixed-length part and the running instance count
    auto word = [&](size_t pos) -> uint32_t {
        return pos + 1 < b.size() ? uint8_t(b[pos]) | uint32_t(uint8_t(b[pos + 1])) << 8 : 0;
    };
    auto text = [&]() {
        // For "abc" the count is 4: three characters are kept, and at moves on by 2 + 8 = 10
        // bytes.
        const size_t n = word(at);  // characters with the final NUL
        std::string s;
        for (size_t i = 0; i + 1 < n && at + 2 + 2 * i < b.size(); ++i)
            s.push_back(static_cast<char>(b[at + 2 + 2 * i]));
        at += 2 + 2 * n;
        return s;
    };
    if (b.size() < at + 2) return std::nullopt;
    JobFile job;
    job.program = text();
    job.parameters = text();
    job.folder = text();
    text();              // author
    text();              // comment
    // These two blocks are led by a byte count, not a character count, so they are skipped by
    // their size alone.
    at += 2 + word(at);  // user data
    at += 2 + word(at);  // reserved data
    job.triggers = static_cast<int>(word(at));
    at += 2;
    // Only the first trigger is read, and it needs 48 bytes. The hour and minute sit at +16 and
    // +18, the type is a 32-bit value split into two words at +32, and the days are at +38.
    if (job.triggers < 1 || b.size() < at + 48) return job;
    job.startHour = static_cast<uint16_t>(word(at + 16));
    job.startMinute = static_cast<uint16_t>(word(at + 18));
    job.triggerType = word(at + 32) | word(at + 34) << 16;
    job.days = static_cast<uint16_t>(word(at + 38));  // weekly: the weeks, then the days
    return job;
}

class ProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(app);
        // The folder name has a blank, so every command in the tests handles a path with blanks.
        fs::copy_file(kQvargs, app / "qvargs.exe");
    }
    void TearDown() override {
        // The results are ignored, so this is harmless in tests that never created the service.
        Sc("stop QvE2EService");
        Sc("delete QvE2EService");
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"programs"};
    // Members are set up in the order they are declared, and this line relies on dir being
    // declared above it.
    const fs::path app = dir / "Program Folder";
};

TEST_F(ProgramsTest, RunsProgramsWithArgumentsAndReadsTheirExitCodes) {
    const fs::path out = dir / "results.txt";
    const std::string script = kHeader + "Set Variable: OUT | " + WinPath(out) + "\n" +
                               "Set Variable: APP | " + WinPath(app) + "\\\n" + R"(
Run Program: $APP$qvargs.exe | FALSE | "first arg" second /exit=42 | TRUE | WAITED
Run Program: $APP$qvargs.exe | TRUE | /exit=3 | TRUE |
Run Program: $APP$missing.exe | FALSE | | TRUE | MISSING
Run Program As: $APP$qvargs.exe | $APP$ | "as arg" /exit=-7 | 1 | | | | ASRESULT | TRUE |
Write to Text File: $OUT$ | waited=$WAITED$ missing=$MISSING$ as=$ASRESULT$ | FALSE
Run Program: $APP$qvargs.exe | FALSE | "last one" /sleep=4000 | FALSE | NOWAIT
Write to Text File: $OUT$ | nowait=$NOWAIT$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Missing gives -1 because the program never started. Nowait gives 259, the exit code Windows
    // reports for a process that is still running. Every write ends in CRLF.
    EXPECT_EQ(ReadFile(out), "waited=42 missing=-1 as=-7\r\nnowait=259\r\n");
    // The last run, still going when the setup moved on, recorded its arguments
    // and its working folder: the program's own.
    std::string recorded;
    // The setup did not wait for this run, so its record can come up to 10 seconds later.
    for (int i = 0; i < 100 && recorded.find("last one") == std::string::npos; ++i) {
        ::usleep(100000);
        recorded = ReadFile(app / "qvargs.txt");
    }
    EXPECT_NE(recorded.find("\r\nlast one\r\n/sleep=4000\r\n"), std::string::npos) << recorded;
    const std::string start = ReadFile(app / "qvargs.start.txt");
    EXPECT_EQ(AsciiLower(start.substr(0, start.find("\r\n"))), AsciiLower(WinPath(app))) << start;
}

TEST_F(ProgramsTest, FindsAndEndsProcessesAndWindows) {
    fs::copy_file(kQvargs, app / "qvlinger.exe");
    fs::copy_file(kQvargs, app / "qvwindow.exe");
    // Sleeping for 60 s keeps the process alive through the script. Its record is removed once it
    // appears, so the next wait sees only the window program's record.
    BackgroundWine linger(app / "qvlinger.exe", {"/sleep=60000"});
    ASSERT_TRUE(WaitForFile(app / "qvargs.txt", 30));
    fs::remove(app / "qvargs.txt");
    BackgroundWine window(app / "qvwindow.exe", {"/window=QV E2E Window", "/exit=9"});
    ASSERT_TRUE(WaitForFile(app / "qvargs.txt", 30));
    ASSERT_TRUE(WaitForWindow("QV E2E Window", 30));

    const fs::path out = dir / "results.txt";
    const std::string script = kHeader + "Set Variable: OUT | " + WinPath(out) + R"(
Check Process: QVLINGER.exe | BEFORE
Terminate Process: qvlinger.exe | ENDED
Check Process: qvlinger.exe | AFTER
Terminate Process: qvlinger.exe | AGAIN
Terminate Program: E2E Window | QvArgs
Write to Text File: $OUT$ | before=$BEFORE$ ended=$ENDED$ after=$AFTER$ again=$AGAIN$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Check Process finds QVLINGER.exe although the process was started as qvlinger.exe.
    EXPECT_EQ(ReadFile(out), "before=TRUE ended=TRUE after=FALSE again=TRUE\r\n");
    EXPECT_TRUE(linger.Wait(10).has_value());
    // The window was asked to close: the program ended its own way.
    EXPECT_EQ(window.Wait(10), std::optional<int>(9));
}

TEST_F(ProgramsTest, ChecksAServiceAndSchedulesATask) {
    fs::copy_file(Win32Dir() / "tests" / "win" / "qvservice.exe", app / "qvservice.exe");
    // The single quotes keep the path with its blank together as one argument for the host shell.
    RunResult created = Sc("create QvE2EService binPath= '" + WinPath(app / "qvservice.exe") + "'");
    ASSERT_EQ(created.exitCode, 0) << created.output;
    const fs::path job = WinePrefix() / "drive_c" / "windows" / "tasks" / "QV E2E Task.job";
    // Removing any old job first means the check below proves that this run created the file.
    fs::remove(job);

    const fs::path out = dir / "results.txt";
    const std::string script = kHeader + "Set Variable: OUT | " + WinPath(out) + "\n" +
                               "Set Variable: APP | " + WinPath(app) + "\\\n" + R"(
Check Service: QvE2EService | | SERVICE
Check Service: QvE2ENoSuchService | | NOSERVICE
Schedule Task: QV E2E Task | | FALSE | FALSE | TRUE | Every Friday | 10:30 PM | FALSE | "FALSE|TRUE" | $APP$qvargs.exe | $APP$ | "task arg" /exit=1 | |
Write to Text File: $OUT$ | service=$SERVICE$ noservice=$NOSERVICE$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(out), "service=STOPPED noservice=NOTINSTALLED\r\n");
    ASSERT_TRUE(fs::exists(job));
    const std::optional<JobFile> task = ReadJob(job);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->program, WinPath(app / "qvargs.exe"));
    EXPECT_EQ(task->parameters, "\"task arg\" /exit=1");
    EXPECT_EQ(task->folder, WinPath(app) + "\\");
    EXPECT_EQ(task->triggers, 1);
    EXPECT_EQ(task->triggerType, 2u);  // weekly
    EXPECT_EQ(task->startHour, 22);
    EXPECT_EQ(task->startMinute, 30);
    // In the weekly day mask Sunday is 1, so Friday is bit 5: 32. The time 10:30 PM gives 22 and
    // 30.
    EXPECT_EQ(task->days, 32);  // Friday

    // A second setup deletes the task, which must remove the same .job file.
    const std::string remove = kHeader + "Delete Scheduled Task: QV E2E Task |\n";
    ASSERT_TRUE(BuildSetup(remove, dir / "remove.exe"));
    r = RunWine(dir / "remove.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(job));
}

}  // namespace
}  // namespace qv::e2e
