// Hostile input against a real product under Wine: the engine cache, the
// write-ahead record and the install log are files that another account may
// have planted or changed. Each case builds and installs a small native
// product (or prepares its cache folder before the first install), damages one
// stored file, runs the setup, and holds it to a refusal: exit code 1603, a
// line in the setup log that names the file and the fault, nothing of the
// stored file carried out, the product and its registration as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "Harness.h"
#include "PrefixSnapshot.h"

namespace qv::e2e {
namespace {

constexpr const char* kProduct = "{7C2E0B44-1F3A-4D5B-8C6E-2A9F1B3D5E71}";
constexpr const char* kRevision = "{7C2E0B44-1F3A-4D5B-8C6E-2A9F1B3D5E72}";
constexpr const char* kTitle = "Quorvane Trust E2E";
constexpr int kRefused = 1603;

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

class TrustTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        fs::create_directories(dir / "product" / "bin");
        std::ofstream(dir / "product" / "app.txt", std::ios::binary) << "the application";
        std::ofstream(dir / "product" / "bin" / "tool.dat", std::ios::binary) << "a tool";
        ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
        winIni = ReadFile(WinIni());
    }
    void TearDown() override {
        EXPECT_EQ(ReadFile(WinIni()), winIni) << "win.ini changed";
        Clean();
    }
    void Clean() {
        fs::remove_all(app);
        fs::remove_all(victim);
        fs::remove_all(cache);
        Wine("reg delete 'HKLM\\Software\\QvTrustE2E' /f /reg:32");
        Wine("reg delete 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v QvPlanted /f");
        Wine(std::string("reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
             kTitle + "' /f /reg:32");
        Wine(std::string("reg delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
             kProduct + "' /f /reg:32");
        Wine("reg delete 'HKLM\\Software\\Hollberk' /f /reg:32");
        Wine("reg delete 'HKCU\\Software\\Hollberk' /f");  // what other tests seeded
    }
    static std::string Script() {
        return std::string(R"(
[Setup]
ProductCode = )") + kProduct + R"(
RevisionCode = )" + kRevision + R"(
ProductTitle = Quorvane Trust E2E
DisplayVersion = 1.0
[Script]
Set Variable: REMOVE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
Set Variable: NATIVE_OVERWRITE | ALWAYS
Set Variable: NATIVE_OVERWRITE_OLDER | TRUE
If: MAINTENANCE | 0 | FALSE
Set Variable: TARGETDIR | C:\QvTrustE2E\
End
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files product
Install Files: | | $TARGETDIR$ | | | | | | | | |
Write Registry: | 2 | Software\QvTrustE2E | Value | installed | TRUE |
Apply Changes: | RESULT | TRUE | FALSE
End
)";
    }
    RunResult Setup(const fs::path& exe, std::vector<std::string> args = {}) {
        fs::remove(dir / "setup.log");
        args.insert(args.begin(), {"/s", "/l=" + WinPath(dir / "setup.log")});
        return RunWine(exe, args, 180);
    }
    RunResult Uninstall() { return Setup(cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"}); }
    std::string Log() { return ReadUtf16File(dir / "setup.log"); }
    static fs::path WinIni() { return WinePrefix() / "drive_c" / "windows" / "win.ini"; }
    fs::path LogFile(const char* kind) const {
        return cache / (std::string(kProduct) + ".native." + kind + ".log");
    }
    fs::path Record() const { return cache / (std::string(kProduct) + ".native.record"); }
    bool Registered() {
        return Wine(std::string("reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                    kTitle + "' /reg:32")
                       .exitCode == 0 &&
               Wine(std::string("reg query 'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") +
                    kProduct + "' /reg:32")
                       .exitCode == 0 &&
               fs::exists(cache / "setup.exe");
    }
    // The run was refused with the fault named, and nothing of it was carried out.
    void ExpectRefused(const RunResult& r, const std::string& line) {
        EXPECT_EQ(r.exitCode, kRefused) << r.output;
        const std::string log = Log();
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("<NATIVE "), std::string::npos) << log;
        EXPECT_EQ(log.find("<Recovery>"), std::string::npos) << log;
        EXPECT_NE(log.find("</Quorvane>"), std::string::npos) << log;
    }
    void ExpectInstalled() {
        EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
        EXPECT_EQ(ReadFile(app / "bin" / "tool.dat"), "a tool");
        EXPECT_TRUE(Registered());
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"trust"};
    const fs::path app = WinePrefix() / "drive_c" / "QvTrustE2E";
    const fs::path cache = WinePrefix() / "drive_c" / "ProgramData" / kRevision;
    const fs::path victim = WinePrefix() / "drive_c" / "QvTrustVictim";
    std::string winIni;
};

// Every damaged form of the install log stops the uninstall before it undoes
// anything; with the log put back, the uninstall then removes everything.
TEST_F(TrustTest, DamagedOrEditedInstallLogsStopTheUninstall) {
    const Snapshot before = TakeSnapshot(dir.path());
    ASSERT_EQ(Setup(dir / "setup.exe").exitCode, 0) << Log();
    ExpectInstalled();
    const char* kinds[] = {"elements", "data", "weight", "bitness"};
    std::map<std::string, std::string> saved;
    for (const char* kind : kinds) saved[kind] = ReadFile(LogFile(kind));
    ASSERT_FALSE(saved["data"].empty());
    auto write = [&](const char* kind, const std::string& text) {
        std::ofstream(LogFile(kind), std::ios::binary | std::ios::trunc) << text;
    };
    auto each = [&](const std::function<std::string(const std::string&)>& change) {
        for (const char* kind : kinds) write(kind, change(saved[kind]));
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"emptied", [&] { each([](const std::string&) { return std::string(); }); }},
        {"deleted", [&] { for (const char* kind : kinds) fs::remove(LogFile(kind)); }},
        {"cut in half", [&] { each([](const std::string& t) { return t.substr(0, t.size() / 2); }); }},
        {"filled with garbage",
         [&] { each([](const std::string& t) { return std::string(t.size(), '\x9c') + "\r\n"; }); }},
        {"one line missing",
         [&] { write("data", saved["data"].substr(saved["data"].find('\n') + 1)); }},
        {"a path edited to a system file",
         [&] {
             std::string data = saved["data"];
             const size_t at = data.find("C:\\QvTrustE2E\\app.txt");
             ASSERT_NE(at, std::string::npos) << data;
             data.replace(at, 21, "C:\\windows\\win.ini");
             write("data", data);
         }},
        {"a relative path",
         [&] {
             std::string data = saved["data"];
             data.replace(data.find("C:\\QvTrustE2E\\app.txt"), 21, "app.txt");
             write("data", data);
         }},
        {"a program to unregister added",
         [&] {
             write("elements", saved["elements"] + "Unregister File\r\n");
             write("data", saved["data"] + "C:\\windows\\notepad.exe\r\n");
             write("weight", saved["weight"] + "102400\r\n");
             write("bitness", saved["bitness"] + "Win32\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        ExpectRefused(Uninstall(), "Install log refused: \"C:\\ProgramData\\" + std::string(kRevision));
        ExpectInstalled();
        for (const char* kind : kinds) write(kind, saved[kind]);
    }
    // The log as the engine wrote it: the uninstall runs, and nothing is left.
    const RunResult r = Uninstall();
    ASSERT_EQ(r.exitCode, 0) << Log();
    EXPECT_FALSE(fs::exists(app));
    EXPECT_FALSE(Registered());
    Wine("wineboot -r");  // the engine that ran from the cache goes at the restart
    const std::vector<std::string> left = Differences(before, TakeSnapshot(dir.path()));
    EXPECT_TRUE(left.empty()) << Joined(left);
}

// Records that the engine did not write: one planted in a cache folder made
// before the first install, an older engine's record, and a record planted or
// edited beside an installed product. None is rolled back.
TEST_F(TrustTest, PlantedAndEditedRecordsAreNotCarriedOut) {
    fs::create_directories(victim);
    std::ofstream(victim / "planted.ini", std::ios::binary) << "[planted]\r\nx=1\r\n";
    const std::string attack =
        "STEP,\"Restore File\",\"C:\\windows\\win.ini,C:\\QvTrustVictim\\planted.ini\",0,Win32\r\n"
        "STEP,\"Restore Registry\",\"-2147483647,Software\\Microsoft\\Windows\\CurrentVersion\\Run,"
        "QvPlanted,1,633a5c6576696c2e65786500\",0,Win32\r\n";
    struct Case {
        const char* name;
        std::string record;
    };
    const Case cases[] = {
        {"an older engine's record", "QVRECORD,1\r\n" + attack},
        {"a record with made-up MACs",
         "QVRECORD,2," + std::string(64, 'a') + "\r\n" + attack},
    };
    // Before the first install: the cache folder is there already, with a record.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("before the install: ") + c.name);
        fs::create_directories(cache);
        std::ofstream(Record(), std::ios::binary) << c.record;
        ExpectRefused(Setup(dir / "setup.exe"), "Write-ahead record refused: \"C:\\ProgramData\\");
        EXPECT_FALSE(fs::exists(app));
        EXPECT_FALSE(Registered());
        EXPECT_TRUE(fs::exists(Record()));  // left for someone to look at
        fs::remove_all(cache);
    }
    // Beside an installed product.
    ASSERT_EQ(Setup(dir / "setup.exe").exitCode, 0) << Log();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("installed: ") + c.name);
        std::ofstream(Record(), std::ios::binary) << c.record;
        ExpectRefused(Setup(dir / "setup.exe"), "Write-ahead record refused: \"C:\\ProgramData\\");
        ExpectRefused(Uninstall(), "Write-ahead record refused");
        ExpectInstalled();
        fs::remove(Record());
    }
    EXPECT_NE(Wine("reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v QvPlanted")
                  .exitCode,
              0);
    ASSERT_EQ(Uninstall().exitCode, 0) << Log();
}

// A cache folder that everybody may write to, made before the first install
// (under Wine, a folder's access list follows its Unix mode): the setup does
// not put the product's cache there, nor install.
TEST_F(TrustTest, ACacheFolderOthersMayWriteIsNotUsed) {
    fs::create_directories(cache);
    ASSERT_EQ(::chmod(cache.c_str(), 0777), 0);
    ExpectRefused(Setup(dir / "setup.exe"), "Engine cache refused: \"C:\\ProgramData\\");
    EXPECT_NE(Log().find("lets another account write to it"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(app));
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(fs::is_empty(cache));
}

// A link put where the record keeps its saved copies: a maintenance run that
// saves copies (it replaces the product's files and its cache files) neither
// writes through the link nor empties what it points to.
TEST_F(TrustTest, ALinkedRecordFolderIsNeverEntered) {
    ASSERT_EQ(Setup(dir / "setup.exe").exitCode, 0) << Log();
    fs::create_directories(victim);
    std::ofstream(victim / "precious.txt", std::ios::binary) << "someone's";
    fs::create_directory_symlink(victim, fs::path(Record().string() + ".files"));
    const RunResult r = Setup(dir / "setup.exe");
    EXPECT_EQ(r.exitCode, 0) << Log();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(victim)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(ReadFile(victim / "precious.txt"), "someone's");
    ExpectInstalled();
    fs::remove(fs::path(Record().string() + ".files"));
    ASSERT_EQ(Uninstall().exitCode, 0) << Log();
}

}  // namespace
}  // namespace qv::e2e
