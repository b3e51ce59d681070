// The kill campaign: a product with 500 files, registry values in both views,
// INI entries (one of them over a value the machine had), an environment
// variable, a shortcut and a service that it installs and starts, whose silent
// native install, repair and uninstall are killed at random (seeded,
// reproducible) instants. The instants are drawn over the change phase of each
// run, timed from the run's own setup log (from the native worker's first
// action to the end of the registration or unregistration), with its length
// measured on the latest complete runs of the same kind, so that most kills
// land while the run changes the machine whatever the load.
//
// After each kill the run is repeated the way a user would: the install (which
// finds the killed run's write-ahead record and rolls it back before its first
// command), the repair, or the uninstall through the registered uninstall
// entry's command. The machine (every file of drive_c by content, the registry
// with the services and pending renames, the service manager's view of the
// service) must then be exactly as before the killed run or as after a complete
// run: a killed install back to before or fully installed, a killed repair
// repaired, a killed uninstall back to before. Nothing may be left behind or lost.
//
// CI runs a few kills of each kind (QV_KILL_COUNT installs, default 3;
// QV_KILL_MAINTENANCE repairs and uninstalls, default 2; QV_KILL_SEED, default
// 1); tests/e2e/kill-campaign runs the full campaign and prints its tally.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProduct = "{8E2C4B17-6A3D-4F09-B5E1-2C7D9A0F3B64}";
// The revision code that the compiler derives from the product code: the
// engine cache's name.
constexpr const char* kRevision = "{063A84F5-3D4E-43E8-AA89-7C15D70591F0}";
constexpr const char* kService = "QvKillCampaignSvc";
// The machine's own INI file that the product edits, as it was before.
constexpr const char* kSharedIni = "[Shared]\r\nMode=before\r\nList=x\r\n";
constexpr const char* kUninstallKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Kill Campaign";

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A kind of run, with the setup log lines between which it changes the machine.
struct RunKind {
    const char* name;
    const char* begin;
    const char* end;
};
const RunKind kInstall{"install", "      <NATIVE DELAYEDINSTALL>", "    </Registration>"};
const RunKind kRepair{"repair", "      <NATIVE DELAYEDINSTALL>", "    </Registration>"};
const RunKind kUninstall{"uninstall", "      <NATIVE UNINSTALL>", "    </Unregistration>"};
constexpr const char* kLogEnd = "</Quorvane>";

// A setup log that a running engine writes (UTF-16LE, opened and closed
// around every line), read as it grows: when each of three lines first showed.
class LogWatch {
  public:
    LogWatch(fs::path path, const RunKind& kind) : path_(std::move(path)) {
        fs::remove(path_);
        marks_ = {{kind.begin, {}}, {kind.end, {}}, {kLogEnd, {}}};
    }
    // Reads what was added; seconds are counted from `start`.
    void Poll(Clock::time_point start) {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) == raw_.size())
            return;
        if (static_cast<size_t>(st.st_size) < raw_.size()) raw_.clear();  // truncated: a new run
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(raw_.size()));
        const size_t from = raw_.size();
        raw_.append(std::istreambuf_iterator<char>(in), {});
        const double now = Seconds(Clock::now() - start);
        for (auto& [line, seen] : marks_) {
            if (seen) continue;
            std::string wide;
            for (char c : line) wide += {c, '\0'};
            const size_t back = std::min(from, wide.size());
            if (raw_.find(wide, from - back) != std::string::npos) seen = now;
        }
    }
    std::optional<double> Seen(const char* line) const { return marks_.at(line); }

  private:
    fs::path path_;
    std::string raw_;
    std::map<std::string, std::optional<double>> marks_;
};

// How long complete runs of one kind took to reach their change phase and to
// get through it: medians of the latest runs, so that they follow the load.
class PhaseTimes {
  public:
    void Add(double begin, double length) {
        Keep(begins_, begin);
        Keep(lengths_, length);
    }
    bool Known() const { return !lengths_.empty(); }
    double Begin() const { return Median(begins_); }
    double Length() const { return Median(lengths_); }

  private:
    static void Keep(std::deque<double>& values, double value) {
        values.push_back(value);
        if (values.size() > 5) values.pop_front();
    }
    static double Median(std::deque<double> values) {
        std::sort(values.begin(), values.end());
        return values[(values.size() - 1) / 2];  // the lower one of two
    }
    std::deque<double> begins_, lengths_;
};

// The service's state as the service manager reports it ("absent" when there
// is none); its configuration is in the snapshot's registry.
std::string ServiceState() {
    const RunResult r = Wine(std::string("sc query ") + kService);
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("STATE") != std::string::npos) return line.substr(line.find("STATE"));
    if (r.exitCode == 1 && r.output.empty()) return "absent";  // Wine's sc says no more
    return "unknown: " + r.output;
}

// The registered uninstall entry's command (the program and its arguments), if
// there is an entry.
struct Command {
    WindowsProgram program;
    std::vector<std::string> args;
};
std::optional<Command> UninstallCommand() {
    for (const char* root : {"HKLM", "HKCU"}) {
        const RunResult r = Wine(std::string("reg query '") + root + kUninstallKey +
                                 "' /v UninstallString /reg:32");
        const size_t type = r.output.find("REG_SZ");
        if (r.exitCode != 0 || type == std::string::npos) continue;
        std::string line = r.output.substr(r.output.find_first_not_of(' ', type + 6));
        line = line.substr(0, line.find_first_of("\r\n"));
        Command c;
        size_t rest = 0;
        if (!line.empty() && line[0] == '"') {
            rest = line.find('"', 1);
            if (rest == std::string::npos) return std::nullopt;
            c.program.path = line.substr(1, rest - 1);
            ++rest;
        } else {
            rest = line.find(' ');
            c.program.path = line.substr(0, rest);
        }
        std::istringstream words(rest < line.size() ? line.substr(rest) : "");
        for (std::string word; words >> word;) c.args.push_back(word);
        return c;
    }
    return std::nullopt;
}

// The machine as the campaign compares it.
struct MachineState {
    Snapshot snapshot;
    std::string service;
    // The text of the files that known faults change (see below), to tell them
    // from other changes.
    std::map<std::string, std::string> texts;
    bool operator==(const MachineState& o) const {
        return snapshot == o.snapshot && service == o.service;
    }
};

std::vector<std::string> Differences(const MachineState& a, const MachineState& b) {
    std::vector<std::string> d = Differences(a.snapshot, b.snapshot);
    if (a.service != b.service) d.push_back("~ service:\n" + a.service + "now:\n" + b.service);
    return d;
}

// What went wrong after one kill.
struct Finding {
    Finding(std::string k, std::string w, std::vector<std::string> d = {}, int exit = 0)
        : kill(std::move(k)), what(std::move(w)), diffs(std::move(d)), rerunExit(exit) {}
    std::string kill;                // which kill, when
    std::string what;                // what the campaign saw
    std::vector<std::string> diffs;  // what differs from the state that was expected
    int rerunExit = 0;               // the exit code of the run after the kill
    int retryExit = 0;               // and of one more run (the uninstall entry's command)
    std::map<std::string, std::string> contents;  // small changed files as they are now
    std::map<std::string, std::string> expected;  // and as they were expected
};

// ---- Known faults ----------------------------------------------------------
// Faults of the engine that the campaign finds today and that are being fixed.
// A finding that they explain whole is reported under their names and fails the
// test only with QV_KILL_STRICT=1 (the full campaign); anything else in it is a
// failure. Remove an entry once its fix has landed; the comparison itself never
// leaves anything out for them.
struct KnownFault {
    const char* name;
    bool (*explains)(const Finding&, const std::string& differenceLine);
};
const std::vector<KnownFault> kKnownFaults = {};  // none at present

// The known faults that explain every line of a finding (none when one line is
// left unexplained).
std::vector<const KnownFault*> KnownFaults(const Finding& f) {
    std::vector<const KnownFault*> used;
    std::vector<std::string> lines = f.diffs;
    if (lines.empty()) lines.push_back("");  // a finding without differences: an exit code
    for (const std::string& line : lines) {
        const KnownFault* found = nullptr;
        for (const KnownFault& k : kKnownFaults)
            if (k.explains(f, line)) found = &k;
        if (!found) return {};
        if (std::find(used.begin(), used.end(), found) == used.end()) used.push_back(found);
    }
    return used;
}
// -----------------------------------------------------------------------------

// The counts of one kind of kill.
struct Tally {
    int kills = 0, inside = 0, endedFirst = 0, rolledBack = 0, toBefore = 0, toComplete = 0;
    int failures = 0;
    std::map<std::string, int> known;
};

class KillCampaignTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunHost(QV_WINE);  // a fresh prefix is created and settled first
        sweeper.emplace();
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
        // One Wine process for all of it (a Wine start costs a second or more);
        // the registry file deletes keys in both views (the 32-bit one under
        // Wow6432Node), whether they are there or not.
        const std::string hklm32 = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node";
        const std::string uninstall = "\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
        const std::string deleted[] = {
            hklm32 + (kUninstallKey + 9), std::string("HKEY_CURRENT_USER") + kUninstallKey,
            hklm32 + uninstall + kProduct, hklm32 + "\\Hollberk",
            "HKEY_CURRENT_USER\\Software\\Hollberk",  // what other tests seeded
            hklm32 + "\\QvKillCampaign", "HKEY_LOCAL_MACHINE\\Software\\QvKillCampaign",
            "HKEY_CURRENT_USER\\Software\\QvKillCampaign"};
        std::string keys = "REGEDIT4\r\n";
        for (const std::string& key : deleted)
            keys += "\r\n[-" + key + "]\r\n";
        keys += "\r\n[HKEY_CURRENT_USER\\Environment]\r\n\"QV_KILL_CAMPAIGN\"=-\r\n";
        const fs::path file = dir / "clean.reg";
        std::ofstream(file, std::ios::binary) << keys;
        Wine(std::string("cmd /c 'sc stop ") + kService + " & sc delete " + kService +
             " & regedit /s " + WinPath(file) + "'");
        fs::remove_all(drive / "QvKillCampaign");
        fs::remove_all(drive / "QvKillShared");
        // The engine cache, and a cache moved aside because it was in use.
        if (fs::exists(drive / "ProgramData"))
            for (const auto& e : fs::directory_iterator(drive / "ProgramData"))
                if (e.path().filename().string().rfind(kRevision, 0) == 0) fs::remove_all(e.path());
    }
    // The machine's own state that the install overwrites: a registry value
    // and an INI entry, as they were before.
    void Seed() {
        Wine("reg add 'HKLM\\Software\\QvKillCampaign' /v Existing /d before /f /reg:32");
        fs::create_directories(drive / "QvKillShared");
        std::ofstream(drive / "QvKillShared" / "shared.ini", std::ios::binary) << kSharedIni;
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

    MachineState Observe() {
        MachineState state{TakeSnapshot(dir.path()), ServiceState(), {}};
        for (const fs::path& file : {fs::path("QvKillShared") / "shared.ini",
                                     fs::path("ProgramData") / kRevision / "setup.dat"})
            if (fs::exists(drive / file)) state.texts[file.string()] = ReadFile(drive / file);
        return state;
    }

    // A run to its end, silent, with its log in rerun.log; a run that got
    // through its change phase adds its times to the kind's.
    struct Run {
        RunResult result;
        std::string log;
    };
    Run RunToEnd(const WindowsProgram& program, std::vector<std::string> args,
                 const RunKind& kind) {
        const fs::path logPath = dir / "rerun.log";
        LogWatch watch(logPath, kind);
        args.insert(args.begin(), {"/s", "/l=" + WinPath(logPath)});
        const auto start = Clock::now();
        auto run = std::async(std::launch::async, [&] { return RunWine(program, args, 300); });
        while (run.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            watch.Poll(start);
        watch.Poll(start);
        const auto begin = watch.Seen(kind.begin), end = watch.Seen(kind.end);
        if (begin && end) times[kind.name].Add(*begin, *end - *begin);
        return {run.get(), ReadUtf16File(logPath)};
    }

    // Starts a run and kills it (with the processes it started) at an instant
    // drawn over its change phase: one kill in ten at a random instant before
    // it (from the start), the others at a random share, up to 1.1, of the
    // phase's length after the run's log shows that the phase began.
    // Returns the kill's description; counts it in the tally.
    std::string KillRun(const WindowsProgram& program, std::vector<std::string> args,
                        const RunKind& kind, Tally& tally) {
        const PhaseTimes& phase = times[kind.name];
        const fs::path logPath = dir / "killed.log";
        LogWatch watch(logPath, kind);
        args.insert(args.begin(), {"/s", "/l=" + WinPath(logPath)});
        std::uniform_real_distribution<double> unit(0, 1);
        const bool early = unit(random) < 0.1;
        const double share = early ? unit(random) : unit(random) * 1.1;
        std::optional<Clock::time_point> at;
        const auto start = Clock::now();
        auto run = std::make_unique<BackgroundWine>(program, args);
        if (early)
            at = start + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(share * phase.Begin()));
        const double patience = 30 + 4 * phase.Begin();  // a run that never gets there
        for (;;) {
            const auto now = Clock::now();
            watch.Poll(start);
            if (!at && watch.Seen(kind.begin))
                at = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(share * phase.Length()));
            if ((at && now >= *at) || watch.Seen(kLogEnd) || Seconds(now - start) > patience) break;
            ::usleep(1000);
        }
        const double killedAt = Seconds(Clock::now() - start);
        run.reset();  // SIGKILL to the engine and what it started, unless it has ended
        watch.Poll(start);
        const bool inside = watch.Seen(kind.begin) && !watch.Seen(kind.end);
        const bool ended = watch.Seen(kLogEnd).has_value();
        ++tally.kills;
        tally.inside += inside;
        tally.endedFirst += ended;
        std::string text = std::string(kind.name) + " kill " + std::to_string(tally.kills) +
                           " (seed " + std::to_string(seed) + "): " + Fixed(killedAt) +
                           " s after the start, ";
        if (early)
            text += "drawn before the change phase (about " + Fixed(phase.Begin()) + " s in)";
        else
            text += "drawn at " + Fixed(share) + " of the change phase (about " +
                    Fixed(phase.Length()) + " s long)";
        text += inside  ? ": inside the change phase"
                : ended ? ": after the run had ended"
                        : ": outside the change phase";
        if (auto b = watch.Seen(kind.begin)) text += ", which began at " + Fixed(*b) + " s";
        return text;
    }

    // Reports a finding (under a known fault's name when it matches one) and
    // puts the machine back as before; stops the campaign when that fails.
    void Report(Tally& tally, Finding f, const std::string& log,
                const MachineState* expected = nullptr) {
        if (expected) f.expected = expected->texts;
        for (const std::string& line : f.diffs) {
            if (line.rfind("~ ", 0) != 0) continue;
            const std::string path = line.substr(2, line.find(" (") - 2);
            std::error_code ec;
            if (fs::is_regular_file(drive / path, ec) && fs::file_size(drive / path, ec) < 2048)
                f.contents[path] = ReadFile(drive / path);
        }
        std::string text = f.kill + ":\n" + f.what + "\n" + Joined(f.diffs);
        for (const auto& [path, content] : f.contents)
            text += path + " now holds:\n" + content + "\n";
        const std::vector<const KnownFault*> known = KnownFaults(f);
        for (const KnownFault* k : known) {
            ++tally.known[k->name];
            std::printf("known fault (%s) after %s\n", k->name, f.kill.c_str());
        }
        if (!known.empty()) {
            std::printf("%s", text.c_str());
            if (strict) ADD_FAILURE() << "known fault:\n" << text;
        } else {
            ++tally.failures;
            std::printf("FAILED: %s", text.c_str());
            ADD_FAILURE() << text << "log of the run after the kill:\n" << log;
        }
        std::fflush(stdout);
        Reset();
    }

    // Back to the state before any install, whatever is there.
    void Reset() {
        Clean();
        for (const auto& e : fs::directory_iterator(WineTempDir()))
            if (!before.snapshot.files.count(fs::relative(e.path(), drive).string()))
                fs::remove_all(e.path());
        Wine("wineboot -r");
        Seed();
        const MachineState now = Observe();
        stopped = !(now == before);
        EXPECT_FALSE(stopped) << "the machine could not be put back, the campaign stops:\n"
                              << Joined(Differences(before, now));
    }

    // A complete install. (The campaign's own installs are compared in full by
    // the repair kill that follows, which compares against a repaired install.)
    bool Install(Tally& tally, const std::string& why) {
        const Run r = RunToEnd(media, {}, kInstall);
        if (r.result.exitCode == 0) return true;
        Report(tally, {why, "the install ended with " + std::to_string(r.result.exitCode)}, r.log);
        return false;
    }

    // The uninstall through the uninstall entry's command (when there is an
    // entry), then the restart of Wine (the engine that ran from its cache goes
    // then) and the machine's own values that the install had overwritten put
    // back: true when the machine is then as before. A failed uninstall is
    // retried once, to tell a passing fault from a lasting one.
    bool UninstallFromEntry(Tally& tally, const std::string& why) {
        Finding f(why, "");
        Run r;
        if (const auto command = UninstallCommand()) {
            r = RunEntry(*command);
            f.rerunExit = r.result.exitCode;
            if (f.rerunExit != 0) {
                const Run again = RunEntry(*command);
                f.retryExit = again.result.exitCode;
                f.what = "the uninstall entry's command (" + command->program.path +
                         ") ended with " + std::to_string(f.rerunExit) + ", run again with " +
                         std::to_string(f.retryExit);
                Report(tally, f, r.log + again.log);
                return false;
            }
        } else {
            // No entry to run: the user runs the setup again, which removes
            // what a killed uninstall left.
            r = RunToEnd(media, {"RECOVERONLY=TRUE"}, kInstall);
            f.rerunExit = r.result.exitCode;
        }
        Wine("wineboot -r");
        Seed();
        const MachineState now = Observe();
        if (now == before) return true;
        f.what = "after the uninstall, against before:";
        f.diffs = Differences(before, now);
        Report(tally, f, r.log, &before);
        return false;
    }
    // -2 for a command whose program is gone.
    Run RunEntry(const Command& command) {
        std::string path = command.program.path;
        if (AsciiLower(path.substr(0, 3)) != "c:\\") return {{-2, "not on drive C: " + path}, ""};
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!fs::exists(drive / path.substr(3))) return {{-2, "no such program: " + path}, ""};
        return RunToEnd(command.program, command.args, kUninstall);
    }

    // A line that shows at once, also when the output goes to a file.
    static void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void Print(const char* name, const Tally& t) {
        std::printf(
            "  %-10s %3d kills, %3d inside the change phase (%d %%), %d after the run had ended; "
            "%d back to before (%d rolled back by the next run), %d complete; %d failures",
            name, t.kills, t.inside, t.kills ? 100 * t.inside / t.kills : 0, t.endedFirst,
            t.toBefore, t.rolledBack, t.toComplete, t.failures);
        for (const auto& [fault, count] : t.known)
            std::printf("; %d known fault (%s)", count, fault.c_str());
        std::printf("\n");
    }

    std::optional<SupportFolderSweeper> sweeper;
    bool stopped = false;  // the machine could not be put back after a finding
    ScratchDir dir{"kill"};
    const fs::path drive = WinePrefix() / "drive_c";
    WindowsProgram media;
    unsigned seed = 1;
    bool strict = false;
    std::mt19937 random;
    std::map<std::string, PhaseTimes> times;
    MachineState before, installed, repairedOnce, repairedTwice;
};

TEST_F(KillCampaignTest, EveryKillRecoversToBeforeOrToComplete) {
    const auto started = Clock::now();
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    media.path = WinPath(dir / "setup.exe");
    const int installKills = EnvNumber("QV_KILL_COUNT", 3);
    const int maintenanceKills = EnvNumber("QV_KILL_MAINTENANCE", 2);
    seed = static_cast<unsigned>(EnvNumber("QV_KILL_SEED", 1));
    strict = EnvNumber("QV_KILL_STRICT", 0) != 0;
    random.seed(seed);
    Tally installs, repairs, uninstalls;

    // The states a kill may end in, and the times of each kind of run. A first
    // run that ends before any change lets Wine settle its own state.
    ASSERT_EQ(RunToEnd(media, {"RECOVERONLY=TRUE"}, kInstall).result.exitCode, 0);
    Seed();
    before = Observe();
    ASSERT_EQ(before.service, "absent");
    Run r = RunToEnd(media, {}, kInstall);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.output << r.log;
    installed = Observe();
    ASSERT_FALSE(Differences(before, installed).empty());
    // Installed as configured, on demand, and started by the script.
    for (const std::string value :
         {R"("ImagePath"="\"C:\\QvKillCampaign\\Service\\qvservice.exe\"")",
          R"("Start"=dword:00000003)", R"("DisplayName"="Quorvane Kill Campaign")",
          R"("Description"="Installed by the kill campaign")"})
        EXPECT_TRUE(installed.snapshot.registry.count(
            std::string("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\") + kService +
            "] " + value))
            << value;
    ASSERT_NE(installed.service.find("RUNNING"), std::string::npos) << installed.service;
    ASSERT_TRUE(fs::exists(drive / "ProgramData" / kRevision /
                           (std::string(kProduct) + ".native.elements.log")));
    // A repair appends its undo entries to the install log and puts its INI list
    // entry in front again: a killed repair ends as after one complete repair of
    // the installed product, or after two (killed when it had completed).
    for (MachineState* state : {&repairedOnce, &repairedTwice}) {
        r = RunToEnd(media, {}, kRepair);
        ASSERT_EQ(r.result.exitCode, 0) << r.log;
        *state = Observe();
    }
    ASSERT_TRUE(UninstallFromEntry(uninstalls, "the first uninstall"));
    for (const RunKind* kind : {&kInstall, &kRepair, &kUninstall})
        ASSERT_TRUE(times[kind->name].Known()) << kind->name << " never showed its change phase";

    // Installs: the next run of the setup rolls a killed install back, or finds
    // it complete.
    auto killInstall = [&] {
        const std::string kill = KillRun(media, {}, kInstall, installs);
        Say(kill);
        r = RunToEnd(media, {"RECOVERONLY=TRUE"}, kInstall);
        installs.rolledBack += r.log.find("    <Recovery>") != std::string::npos;
        const MachineState now = Observe();
        if (r.result.exitCode == 0 && now == before) {
            ++installs.toBefore;
        } else if (r.result.exitCode == 0 && now == installed) {
            ++installs.toComplete;
            UninstallFromEntry(uninstalls, kill + ", then uninstalled");
        } else {
            std::vector<std::string> toBefore = Differences(before, now),
                                     toInstalled = Differences(installed, now);
            const bool nearer = toBefore.size() <= toInstalled.size();
            Report(installs,
                   {kill,
                    "the next run ended with " + std::to_string(r.result.exitCode) +
                        "; neither as before nor installed. Against " +
                        (nearer ? "before:" : "installed:"),
                    nearer ? toBefore : toInstalled, r.result.exitCode},
                   r.log, nearer ? &before : &installed);
        }
    };

    // Repairs and uninstalls of the installed product: a killed repair run
    // again ends installed; a killed uninstall run again from its entry ends
    // as before.
    auto killMaintenance = [&](int k) {
        const std::string install = "the install before maintenance kill " + std::to_string(k + 1);
        if (!Install(installs, install)) return;
        std::string kill = KillRun(media, {}, kRepair, repairs);
        Say(kill);
        r = RunToEnd(media, {}, kRepair);
        repairs.rolledBack += r.log.find("    <Recovery>") != std::string::npos;
        const MachineState now = Observe();
        if (r.result.exitCode == 0 && (now == repairedOnce || now == repairedTwice)) {
            ++repairs.toComplete;
        } else {
            Report(repairs,
                   {kill,
                    "the repair run again ended with " + std::to_string(r.result.exitCode) +
                        "; against the product repaired once:",
                    Differences(repairedOnce, now), r.result.exitCode},
                   r.log, &repairedOnce);
            if (stopped || !Install(installs, install)) return;  // back as before
        }
        const std::optional<Command> command = UninstallCommand();
        if (!command) return Report(uninstalls, {install, "no uninstall entry"}, r.log);
        kill = KillRun(command->program, command->args, kUninstall, uninstalls);
        Say(kill);
        uninstalls.toBefore += UninstallFromEntry(uninstalls, kill);
    };

    // The two kinds of round interleaved, so that a campaign cut short has
    // its share of each.
    for (int i = 0, m = 0; !stopped && (i < installKills || m < maintenanceKills);) {
        if (i < installKills &&
            (m >= maintenanceKills || i * maintenanceKills <= m * installKills)) {
            killInstall();
            ++i;
        } else {
            killMaintenance(m++);
        }
    }

    std::printf("kill campaign, seed %u%s, %.0f minutes:\n", seed,
                strict ? " (known faults count)" : "", Seconds(Clock::now() - started) / 60);
    Print("installs", installs);
    Print("repairs", repairs);
    Print("uninstalls", uninstalls);
    std::fflush(stdout);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(installs.failures + repairs.failures + uninstalls.failures, 0);
}

}  // namespace
}  // namespace qv::e2e
