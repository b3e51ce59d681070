// The predefined variables of a real setup under Wine: the values a script
// starts with, the product identity, first installation or maintenance, and
// what the engine reads back before every command.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kProduct = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
constexpr const char* kRevision = "{8B2C3D4E-5F60-4B7C-9D8E-0F1A2B3C4D5E}";
constexpr const char* kOlderRevision = "{1F2E3D4C-5B6A-4978-8675-A4B3C2D1E0F9}";

std::string Header(const std::string& extra = "") {
    return std::string("[Setup]\nProductCode = ") + kProduct + "\nRevisionCode = " + kRevision +
           "\nProductTitle = Predefined Product\nPublisher = Predefined Maker\n"
           "DisplayVersion = 2.5.1\n" +
           extra + "[Script]\nSet Variable: OUT | $EXEDIR$report.txt\n";
}

// A script line that writes "NAME=<value>" to the report for each name.
std::string Report(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += "Write to Text File: $OUT$ | " + n + "=$" + n + "$ | FALSE\n";
    return s;
}

std::map<std::string, std::string> ReadReport(const fs::path& p) {
    std::map<std::string, std::string> values;
    std::istringstream in(ReadFile(p));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

const std::vector<std::string> kIdentity = {
    "PRODUCTCODE",  "REVISIONCODE",  "TITLE",         "MAINTENANCE",
    "NEEDSUPGRADE", "NEWINSTANCE",   "NATIVE_OLDLOG", "RECOMMENDEDUPGRADE",
    "ENGINECACHE",  "UNINSTALLLINK", "DATADIR",       "TARGETDIR",
    "STARTMENU",    "ALLUSERS"};

// An installed instance as the engine leaves it: the Ident.Cache index (the
// 32-bit view, where the engine reads it) pointing at an engine cache that
// holds the product's four native log files.
class SeededInstance {
  public:
    explicit SeededInstance(const std::string& revision) {
        folder_ = WinePrefix() / "drive_c" / "qvseed" / revision;
        fs::create_directories(folder_);
        for (const char* s : {".native.elements.log", ".native.data.log", ".native.weight.log",
                              ".native.bitness.log"})
            std::ofstream(folder_ / (std::string(kProduct) + s)) << "";
        windowsFolder_ = "C:\\qvseed\\" + revision + "\\";
        EXPECT_TRUE(WineReg({"add", Key(), "/ve", "/d", windowsFolder_, "/f", "/reg:32"}));
    }
    ~SeededInstance() {
        WineReg({"delete", Key(), "/f", "/reg:32"});
        fs::remove_all(WinePrefix() / "drive_c" / "qvseed");
    }
    const std::string& WindowsFolder() const { return windowsFolder_; }

  private:
    static std::string Key() {
        return std::string("HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct;
    }
    fs::path folder_;
    std::string windowsFolder_;
};

class PredefinedTest : public ::testing::Test {
  protected:
    std::map<std::string, std::string> Run(const std::string& script,
                                           std::vector<std::string> args = {"/s"},
                                           int expectedCode = 0) {
        fs::remove(dir / "report.txt");
        EXPECT_TRUE(BuildSetup(script, dir / "setup.exe"));
        args.push_back("/l=" + WinPath(dir / "setup.log"));
        RunResult r = RunWine(dir / "setup.exe", args, 120);
        EXPECT_EQ(r.exitCode, expectedCode) << r.output;
        return ReadReport(dir / "report.txt");
    }
    SupportFolderSweeper sweeper;
    ScratchDir dir{"predefined"};
};

TEST_F(PredefinedTest, AFirstInstallationStartsWithTheEnginesState) {
    const std::string exeDir = WinPath(dir.path()) + "\\";
    auto v = Run(Header() + Report(kIdentity) +
                     Report({"EXEDIR", "EXEFILE",      "ROOTDIR",       "SUPPORTDIR", "TEMPDIR",
                             "SILENT", "CMDLINE",      "LOGGED",        "VERSION",    "COMPANY",
                             "DATE",   "TIME",         "USERNAME",      "SETUPPATH",  "GLASS",
                             "WIZARD", "ZEPH_TIMEOUT", "NATIVE_ENGINE", "MSIFILE",    "LANGUAGE",
                             "ABORT",  "OVERRIDE"}),
                 {"/s", "OVERRIDE=from the command line"});
    EXPECT_EQ(v["PRODUCTCODE"], kProduct);
    EXPECT_EQ(v["REVISIONCODE"], kRevision);
    EXPECT_EQ(v["TITLE"], "Predefined Product");
    EXPECT_EQ(v["STARTMENU"], "Predefined Product");
    EXPECT_EQ(v["VERSION"], "2.5.1");
    EXPECT_EQ(v["COMPANY"], "Predefined Maker");
    for (const char* name : {"MAINTENANCE", "NEEDSUPGRADE", "NEWINSTANCE", "RECOMMENDEDUPGRADE"})
        EXPECT_EQ(v[name], "FALSE") << name;
    EXPECT_EQ(v["NATIVE_OLDLOG"], "");
    // Wine's process is an administrator: Program Files of the 32-bit view.
    EXPECT_EQ(v["ALLUSERS"], "TRUE");
    EXPECT_EQ(v["TARGETDIR"], "C:\\Program Files (x86)\\Predefined Product\\");
    EXPECT_EQ(v["ENGINECACHE"].rfind(std::string(kRevision) + "\\"),
              v["ENGINECACHE"].size() - std::string(kRevision).size() - 1)
        << v["ENGINECACHE"];
    EXPECT_EQ(v["UNINSTALLLINK"], v["ENGINECACHE"] + "setup.exe");
    EXPECT_EQ(v["EXEDIR"], exeDir);
    EXPECT_EQ(v["ROOTDIR"], exeDir);
    EXPECT_EQ(v["EXEFILE"], exeDir + "setup.exe");
    EXPECT_EQ(v["DATADIR"], exeDir + "data\\");
    EXPECT_EQ(v["SETUPPATH"], exeDir);  // "$EXEDIR$", expanded where it is used
    EXPECT_EQ(v["SILENT"], "TRUE");
    EXPECT_EQ(v["LOGGED"], AsciiLower(WinPath(dir / "setup.log")));  // as the switch gave it
    EXPECT_NE(v["CMDLINE"].find("OVERRIDE="), std::string::npos) << v["CMDLINE"];
    EXPECT_EQ(v["OVERRIDE"], "from the command line");
    EXPECT_EQ(v["MSIFILE"], v["SUPPORTDIR"] + "setup.msi");
    EXPECT_EQ(v["SUPPORTDIR"].rfind(v["TEMPDIR"] + "vro", 0), 0u) << v["SUPPORTDIR"];
    EXPECT_FALSE(v["DATE"].empty());
    EXPECT_FALSE(v["TIME"].empty());
    EXPECT_TRUE(v["GLASS"] == "TRUE" || v["GLASS"] == "FALSE") << v["GLASS"];
    EXPECT_EQ(v["WIZARD"], "NEXT");
    EXPECT_EQ(v["ZEPH_TIMEOUT"], "10");
    EXPECT_EQ(v["NATIVE_ENGINE"], "FALSE");
    EXPECT_EQ(v["LANGUAGE"], "");
    EXPECT_EQ(v["ABORT"], "FALSE");
    const auto log = LogLines(dir / "setup.log");
    // The bootstrap comes before the main block that "<zeph>" opens.
    const auto bootstrap = std::find(log.begin(), log.end(), "    <BootStrap>");
    ASSERT_LT(bootstrap + 2, log.end());
    EXPECT_EQ(*(bootstrap + 1), "    </BootStrap>");
    EXPECT_EQ(*(bootstrap + 2), "    <zeph>");
    EXPECT_EQ(std::count(log.begin(), log.end(), "    <zeph>"), 1);
}

// /g= and /m= name where the setup came from; SETUPPATH refers to the first set.
TEST_F(PredefinedTest, PolicyAndPackagePathsDecideSetupPath) {
    const struct {
        std::vector<std::string> args;
        const char* setupPath;
    } cases[] = {
        {{"/s", "/m=D:\\Downloads\\Pack.exe"}, "d:\\downloads\\"},
        {{"/s", "/g=C:\\Policy\\Setup.exe", "/m=D:\\Downloads\\Pack.exe"}, "c:\\policy\\"},
    };
    for (const auto& c : cases) {
        auto v = Run(Header() + Report({"SETUPPATH", "SFXFILE"}), c.args);
        EXPECT_EQ(v["SETUPPATH"], c.setupPath);
        EXPECT_EQ(v["SFXFILE"], "pack.exe");  // valued switches arrive in lower case
    }
}

TEST_F(PredefinedTest, AnInstanceFileBesideTheEngineGivesItsIdentity) {
    std::ofstream(dir / "instance.dat", std::ios::binary)
        << "{00000000-1111-2222-3333-444444444444}\r\n{55555555-6666-7777-8888-999999999999}\r\n"
           "Second Copy\r\n";
    auto v = Run(Header() + Report(kIdentity));
    EXPECT_EQ(v["PRODUCTCODE"], "{00000000-1111-2222-3333-444444444444}");
    EXPECT_EQ(v["REVISIONCODE"], "{55555555-6666-7777-8888-999999999999}");
    EXPECT_EQ(v["TITLE"], "Second Copy");
    EXPECT_EQ(v["TARGETDIR"], "C:\\Program Files (x86)\\Second Copy\\");
    EXPECT_EQ(v["NEWINSTANCE"], "FALSE");
    fs::remove(dir / "instance.dat");
}

TEST_F(PredefinedTest, AnInstalledInstanceTurnsTheRunIntoMaintenance) {
    SeededInstance installed(kRevision);
    // The instance data file the installing run left in the engine cache.
    std::ofstream(WinePrefix() / "drive_c" / "qvseed" / kRevision / "setup.dat", std::ios::binary)
        << "ZEPH-PREDEF-COMPONENT\r\nMain\r\n$\r\nTRUE\r\nFALSE\r\n$\r\n$\r\n$\r\n$\r\n$\r\n"
           "D:\\Installed Here\\\r\nFALSE\r\nInstalled Menu\r\n\r\n"
           "REMEMBERED\r\nkept value\r\nZEPH64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n"
           "NATIVE_ENGINE\r\nTRUE\r\n";
    auto v = Run(Header() + Report(kIdentity) + Report({"REMEMBERED", "NATIVE_ENGINE"}) +
                 "Get Component State: Main | MAIN\n" + Report({"MAIN"}));
    // The installed choices come back.
    EXPECT_EQ(v["TARGETDIR"], "D:\\Installed Here\\");
    EXPECT_EQ(v["STARTMENU"], "Installed Menu");
    EXPECT_EQ(v["ALLUSERS"], "FALSE");
    EXPECT_EQ(v["REMEMBERED"], "kept value");
    EXPECT_EQ(v["NATIVE_ENGINE"], "TRUE");
    EXPECT_EQ(v["MAIN"], "FALSE");
    EXPECT_EQ(v["MAINTENANCE"], "TRUE");
    EXPECT_EQ(v["NEEDSUPGRADE"], "FALSE");
    EXPECT_EQ(v["NEWINSTANCE"], "TRUE");
    EXPECT_EQ(v["ENGINECACHE"], installed.WindowsFolder());
    EXPECT_EQ(v["UNINSTALLLINK"], installed.WindowsFolder() + "setup.exe");
    EXPECT_EQ(v["NATIVE_OLDLOG"], "");  // the same revision is no older one
}

// A damaged instance data file stops the maintenance run before any command
// and says which file, rather than running on with half the installed state.
TEST_F(PredefinedTest, ADamagedInstanceDataFileStopsTheRunAndIsNamed) {
    SeededInstance installed(kRevision);
    std::ofstream(WinePrefix() / "drive_c" / "qvseed" / kRevision / "setup.dat", std::ios::binary)
        << "ZEPH-PREDEF-COMPONENT\r\n$\r\nTRUE\r\n";
    auto v = Run(Header() + Report({"TITLE"}), {"/s"}, 11);
    EXPECT_TRUE(v.empty());
    const auto log = LogLines(dir / "setup.log");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("    Exit code 11: Runtime error in install: The instance data file ", 0) ==
                   0 &&
               l.find("setup.dat") != std::string::npos;
    }));
}

TEST_F(PredefinedTest, AnOlderRevisionIsRecommendedForUpgrade) {
    SeededInstance older(kOlderRevision);
    auto v = Run(Header() + Report(kIdentity));
    EXPECT_EQ(v["MAINTENANCE"], "FALSE");
    EXPECT_EQ(v["NATIVE_OLDLOG"], older.WindowsFolder() + kProduct);
    EXPECT_EQ(v["RECOMMENDEDUPGRADE"], "TRUE");
    EXPECT_EQ(v["NEWINSTANCE"], "FALSE");
}

// Before every command the engine reads back LOGGED, ZEPH_IsCancelled into
// ABORT, OVERRIDECACHE (moving the engine cache), and refreshes DATE and TIME.
TEST_F(PredefinedTest, EngineStateIsReadBackBeforeEveryCommand) {
    const fs::path second = dir / "second.log";
    const std::string cache = "C:\\qvcache-refresh\\sub";
    auto v = Run(Header() + "Set Variable: ZEPH_IsCancelled | TRUE\n" + Report({"ABORT"}) +
                 "Set Variable: ZEPH_IsCancelled | FALSE\n"
                 "Set Variable: CLEARED | $ABORT$\n" +
                 Report({"CLEARED"}) +
                 "Set Variable: ABORT | -1\n"
                 "Set Variable: ABORT_AFTER | $ABORT$\n" +
                 Report({"ABORT_AFTER"}) + "Set Variable: OVERRIDECACHE | " + cache + "\n" +
                 Report({"OVERRIDECACHE", "ENGINECACHE", "DATADIR"}) + "Set Variable: LOGGED | " +
                 WinPath(second) +
                 "\n"
                 "Comment: this command runs with the new log\n");
    EXPECT_EQ(v["ABORT"], "TRUE");
    EXPECT_EQ(v["ABORT_AFTER"], "TRUE");  // the script's cancel, read back as a boolean
    EXPECT_EQ(v["CLEARED"], "FALSE");
    EXPECT_EQ(v["OVERRIDECACHE"], cache + "\\");
    EXPECT_EQ(v["ENGINECACHE"], cache + "\\" + kRevision + "\\");
    // The folders made to check the new cache are removed again.
    EXPECT_FALSE(fs::exists(WinePrefix() / "drive_c" / "qvcache-refresh"));
    // The bootstrap ran again for the new cache root.
    const auto first = LogLines(dir / "setup.log");
    EXPECT_EQ(std::count(first.begin(), first.end(), "    <BootStrap>"), 2);
    const auto moved = LogLines(second);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), "</Quorvane>");
    EXPECT_EQ(std::find(first.begin(), first.end(), "</Quorvane>"), first.end());
}

// The registered owner and organization come from the 64-bit registry view.
TEST_F(PredefinedTest, UserNameAndCompanyComeFromThe64BitView) {
    const std::string key = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion";
    const struct {
        const char* view;
        const char* owner;
        const char* organization;
    } values[] = {{"/reg:32", "Owner 32", "Company 32"}, {"/reg:64", "Owner 64", "Company 64"}};
    for (const auto& v : values) {
        ASSERT_TRUE(WineReg({"add", key, "/v", "RegisteredOwner", "/d", v.owner, "/f", v.view}));
        ASSERT_TRUE(WineReg(
            {"add", key, "/v", "RegisteredOrganization", "/d", v.organization, "/f", v.view}));
    }
    auto r = Run(Header() + Report({"USERNAME", "USERCOMPANY"}));
    for (const char* view : {"/reg:32", "/reg:64"}) {
        WineReg({"add", key, "/v", "RegisteredOwner", "/d", "", "/f", view});
        WineReg({"add", key, "/v", "RegisteredOrganization", "/d", "", "/f", view});
    }
    EXPECT_EQ(r["USERNAME"], "Owner 64");
    EXPECT_EQ(r["USERCOMPANY"], "Company 64");
}

// A patch build works on the installed product's engine cache, which its
// uninstall entry names; resume entries of the product are removed early.
TEST_F(PredefinedTest, PatchBuildFollowsTheInstalledProductAndResumeEntriesGo) {
    // Under the root that ALLUSERS names: the machine's, for Wine's administrator.
    const std::string uninstall =
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Predefined Product";
    ASSERT_TRUE(
        WineReg({"add", uninstall, "/v", "UninstallString", "/d",
                 "\"C:\\qvpatch\\{OLD}\\setup.exe\" REMOVE=TRUE MODIFY=FALSE", "/f", "/reg:32"}));
    const std::string name = std::string(kProduct).substr(1, 8);
    const std::string runOnce = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    const std::string run = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_TRUE(WineReg({"add", runOnce, "/v", name, "/d", "C:\\x\\setup.exe", "/f"}));
    ASSERT_TRUE(WineReg({"add", run, "/v", name, "/d", "C:\\x\\setup.exe", "/f", "/reg:32"}));
    std::ofstream(dir / "setup.msp") << "patch";
    auto v = Run(Header("BuildKind = 3\n") + Report({"ENGINECACHE", "UNINSTALLLINK"}));
    fs::remove(dir / "setup.msp");
    WineReg({"delete", uninstall, "/f", "/reg:32"});
    EXPECT_EQ(v["ENGINECACHE"], "C:\\qvpatch\\{OLD}\\");
    EXPECT_EQ(v["UNINSTALLLINK"], "C:\\qvpatch\\{OLD}\\setup.exe");
    EXPECT_FALSE(WineReg({"query", runOnce, "/v", name}));
    EXPECT_FALSE(WineReg({"query", run, "/v", name, "/reg:32"}));
}

TEST_F(PredefinedTest, SingleInstanceMarkerEndsASecondRunAtOnce) {
    const std::string header = Header("[CompilerVariables]\nSINGLEINSTANCE = TRUE\n");
    const fs::path marker = WineTempDir() / (std::string(kRevision) + ".vro");
    fs::remove(marker);
    auto v = Run(header + Report({"TITLE"}));
    EXPECT_EQ(v["TITLE"], "Predefined Product");
    EXPECT_FALSE(fs::exists(marker));  // removed at the end of the script
    std::ofstream(marker) << "";       // another run of the product is active
    v = Run(header + Report({"TITLE"}));
    EXPECT_TRUE(v.empty());  // no command ran
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
}

}  // namespace
}  // namespace qv::e2e
