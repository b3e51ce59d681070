// A setup that reads INI and XML files, the registry in both views, the
// environment, takes paths apart, defines components and saves the selection; a
// second run loads it back. Every result goes to a report file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {0A1B2C3D-1212-2222-3333-444455556666}
ProductTitle = Data Commands
[Script]
)";

const std::string kUserKey = "HKCU\\Software\\QuorvaneE2E";
const std::string kMachineKey = "HKLM\\Software\\QuorvaneE2E";

std::string Fixture(const char* name) {
    return WinPath(fs::path(QV_SOURCE_DIR) / "tests" / "win" / "fixtures" / name);
}

RunResult Reg(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " reg " + args);
}

void AddValue(const std::string& key, const std::string& name, const std::string& type,
              const std::string& data, const std::string& view = "") {
    RunResult r = Reg("add '" + key + "' /v " + name + " /t " + type + " /d '" + data + "' /f" +
                      (view.empty() ? "" : " /reg:" + view));
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Appends "name=value" for every variable named, with the line-break marker
// shown as "|" so that each result stays on one report line.
std::string Report(std::initializer_list<const char*> names) {
    std::string lines;
    for (const char* n : names) {
        lines += "Replace String: " + std::string(n) + " | $NEWLINE$ | \"|\" | | TRUE\n";
        lines += "Write to Text File: $REPORT$ | " + std::string(n) + "=$" + n + "$ | FALSE\n";
    }
    return lines;
}

class DataCommandsTest : public ::testing::Test {
  protected:
    // Values of each type under HKEY_CURRENT_USER (one .reg file: a 1 MiB value
    // is too long for a command line), and one value in each view of
    // HKEY_LOCAL_MACHINE\\Software.
    void SeedRegistry() {
        TearDown();
        auto hex = [](std::string_view bytes) {
            static const char* digits = "0123456789abcdef";
            std::string text;
            for (size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(bytes[i]);
                if (i) text.push_back(',');
                text.push_back(digits[b >> 4]);
                text.push_back(digits[b & 15]);
            }
            return text;
        };
        std::string big(1u << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
        using namespace std::string_view_literals;
        const std::string reg =
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QuorvaneE2E]\r\n"
            "\"Text\"=\"hello\"\r\n"
            "\"Expand\"=hex(2):" +
            hex("%SystemRoot%\\x\0"sv) +
            "\r\n"
            "\"Word\"=dword:ffffffff\r\n"
            "\"Bytes\"=hex:0a,ff\r\n"
            "\"Multi\"=hex(7):" +
            hex("one\0two\0\0"sv) +
            "\r\n"
            "\"Quad\"=hex(b):05,00,00,00,00,00,00,00\r\n"
            "\"Big\"=hex:" +
            hex(big) + "\r\n";
        std::ofstream(dir / "values.reg", std::ios::binary) << reg;
        RunResult imported = Reg("import '" + WinPath(dir / "values.reg") + "'");
        ASSERT_EQ(imported.exitCode, 0) << imported.output;
        AddValue(kMachineKey, "Where", "REG_SZ", "64-bit only", "64");
        AddValue(kMachineKey, "Where", "REG_SZ", "32-bit only", "32");
    }
    void TearDown() override {
        Reg("delete '" + kUserKey + "' /f");
        Reg("delete '" + kMachineKey + "' /f /reg:64");
        Reg("delete '" + kMachineKey + "' /f /reg:32");
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"datacmds"};
};

TEST_F(DataCommandsTest, ReadsEverythingAndKeepsTheSelectionForTheNextRun) {
    SeedRegistry();
    const fs::path folder = dir / "Long Folder Name";
    fs::create_directories(folder);
    std::ofstream(folder / "MixedCase File.txt") << "x";
    const std::string file = WinPath(folder / "MixedCase File.txt");
    const std::string scratch = WinPath(dir.path()) + "\\";
    std::ofstream(dir / "huge.ini", std::ios::binary)
        << "[S]\r\nK=" << std::string(100000, 'v') << "\r\n";
    ::setenv("QV_E2E_ENV", "hello from the host", 1);

    const std::string first = kHeader + "Set Variable: REPORT | " + scratch + "report1.txt\n" +
                              "Set Variable: DIR | " + scratch + "\n" + R"(
Get INI File Settings: INI | )" +
                              Fixture("settings.ini") + R"( | General | Name
Get INI File Settings: INIMISSING | )" +
                              Fixture("settings.ini") + R"( | General | Nothing
Get INI File Settings: HUGE | $DIR$huge.ini | S | K
Parse String: $HUGE$ | 25998 | HUGEHEAD | HUGETAIL | 2
Get XML File Settings: XMLNAME | )" +
                              Fixture("settings.xml") + R"( | config\app\name |
Get XML File Settings: XMLHOSTS | )" +
                              Fixture("settings.xml") + R"( | config\servers\server | host
Get XML File Settings: XMLVERSION | )" +
                              Fixture("settings.xml") + R"( | config | version
Get XML File Settings: NOTXML | )" +
                              Fixture("not-xml.xml") + R"( | config |
Check Registry: TEXT | 1 | Software\QuorvaneE2E | Text
Check Registry: EXPAND | 1 | Software\QuorvaneE2E | Expand
Check Registry: WORD | 1 | Software\QuorvaneE2E | Word
Check Registry: BYTES | 1 | Software\QuorvaneE2E | Bytes
Check Registry: MULTI | 1 | Software\QuorvaneE2E | Multi
Check Registry: QUAD | 1 | Software\QuorvaneE2E | Quad
Read Registry: QUADREAD | 1 | Software\QuorvaneE2E | Quad
Check Registry: NOVALUE | 1 | Software\QuorvaneE2E | Missing
Check Registry: NOKEY | 1 | Software\QuorvaneE2E\Missing | Text
Check Registry: BIG | 1 | Software\QuorvaneE2E | Big
Write to Text File: $DIR$big.txt | $BIG$ | FALSE
Check Registry: VIEW32 | 2 | Software\QuorvaneE2E | Where
Set 64 Bit Mode: | | TRUE
Check Registry: VIEW64 | 2 | Software\QuorvaneE2E | Where
Set 64 Bit Mode: TRUE | |
Check Registry: VIEWBACK | 2 | Software\QuorvaneE2E | Where
Get Environment: QV_E2E_ENV | ENV
Get Environment: QV_E2E_NO_SUCH_VARIABLE | NOENV
Set Variable: PATH1 | )" + file +
                              R"(
Parse String: $PATH1$ | \ | FOLDER | NAME | 1
Set Variable: EXT | $PATH1$
Extract Path: EXT | 2
Set Variable: BARE | $PATH1$
Extract Path: BARE | 1
Set Variable: SHORT | $PATH1$
Convert Path: SHORT | TRUE
Set Variable: LONG | $SHORT$
Convert Path: LONG | FALSE
Define Component: Core | TRUE | Core files
Define Component: Tools | FALSE | Tools
Define Component: Tools\Docs | TRUE | Documentation
Define Component: Extras | TRUE |
Set Component Space: Core | 1000
Set Component Space: Tools\Docs | 2500
Set Component State: Tools | TRUE
Set Component Visibility: Extras | FALSE
Set Component Choice: Core | FALSE
Get Component Space: | NEED
Set Variable: TARGETDIR | C:\Program Files\E2E\
Set Variable: EDITION$ZEPH$ZEPH$TRUE | Professional
Set 64 Bit Mode: | | TRUE
Save Feature Selections: $DIR$selection.txt
)" + Report({"INI",      "INIMISSING", "HUGEHEAD", "HUGETAIL", "XMLNAME", "XMLHOSTS", "XMLVERSION",
             "NOTXML",   "TEXT",       "EXPAND",   "WORD",     "BYTES",   "MULTI",    "QUAD",
             "QUADREAD", "NOVALUE",    "NOKEY",    "VIEW32",   "VIEW64",  "VIEWBACK", "ENV",
             "NOENV",    "FOLDER",     "NAME",     "EXT",      "BARE",    "LONG",     "NEED"}) +
                              "Write to Text File: $REPORT$ | SHORT=$SHORT$ | FALSE\n";
    ASSERT_TRUE(BuildSetup(first, dir / "first.exe"));
    RunResult r1 = RunWine(dir / "first.exe", {"/s"}, 120);
    ::unsetenv("QV_E2E_ENV");
    EXPECT_EQ(r1.exitCode, 0) << r1.output;
    const std::string folderWin = WinPath(folder);
    const std::string report1 = ReadFile(dir / "report1.txt");
    const std::string expected1 =
        "INI=Quorvane Test\r\nINIMISSING=\r\n"
        "HUGEHEAD=" +
        std::string(25998, 'v') +
        "\r\nHUGETAIL=v\r\n"
        "XMLNAME=Quorvane Test\r\nXMLHOSTS=gamma|alpha\r\n"
        "XMLVERSION=2.1\r\nNOTXML=\r\n"
        "TEXT=hello\r\nEXPAND=%SystemRoot%\\x\r\nWORD=-1\r\nBYTES=0AFF\r\n"
        "MULTI=one|two\r\nQUAD=UNKNOWN$TYPE\r\nQUADREAD=\r\n"
        "NOVALUE=NO$VALUE\r\nNOKEY=NO$KEY\r\n"
        "VIEW32=32-bit only\r\nVIEW64=64-bit only\r\nVIEWBACK=32-bit only\r\n"
        "ENV=hello from the host\r\nNOENV=%QV_E2E_NO_SUCH_VARIABLE%\r\n"
        "FOLDER=" +
        folderWin +
        "\r\nNAME=MixedCase File.txt\r\n"
        "EXT=txt\r\nBARE=MixedCase File\r\n"
        "LONG=" +
        file + "\r\nNEED=3500\r\n";
    ASSERT_GE(report1.size(), expected1.size());
    EXPECT_TRUE(report1.compare(0, expected1.size(), expected1) == 0) << report1.substr(0, 4000);
    const std::string shortLine = report1.substr(expected1.size());
    EXPECT_EQ(shortLine.rfind("SHORT=", 0), 0u) << shortLine;
    EXPECT_NE(shortLine.find('~'), std::string::npos) << shortLine;
    // The 1 MiB binary value as hexadecimal text, whole.
    const std::string big = ReadFile(dir / "big.txt");
    ASSERT_EQ(big.size(), (size_t(2) << 20) + 2);
    EXPECT_EQ(big.substr(0, 8), "00070E15");
    EXPECT_EQ(big.substr(big.size() - 6), "F2F9\r\n");

    EXPECT_EQ(ReadFile(dir / "selection.txt"),
              "ZEPH-PREDEF-COMPONENT\r\nCore\r\nTools\r\nTools\\Docs\r\nExtras\r\n$\r\n"
              "TRUE\r\nTRUE\r\nTRUE\r\nTRUE\r\nTRUE\r\n$\r\n"
              "$\r\nExtras\r\n$\r\nCore\r\n$\r\n"
              "ZEPH-PREDEF-"
              "COMPONENT\r\n0\r\nCore\r\n1000\r\nTools\r\n0\r\nTools\\Docs\r\n2500\r\nExtras\r\n0\r"
              "\n$\r\n"
              "C:\\Program Files\\E2E\\\r\nTRUE\r\nData Commands\r\n\r\n"
              "EDITION\r\nProfessional\r\nZEPH64WOW\r\nx64\r\n"
              "OVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nFALSE\r\n");

    // The second run defines the components unselected and loads the selection.
    const std::string second = kHeader + "Set Variable: REPORT | " + scratch + "report2.txt\n" +
                               "Set Variable: DIR | " + scratch + "\n" + R"(
Define Component: Core | FALSE |
Define Component: Tools | FALSE |
Define Component: Tools\Docs | FALSE |
Define Component: Extras | FALSE |
Define Component: Later | TRUE |
Set Component Space: Core | 1000
Set Component Space: Later | 7
Set Variable: EDITION$ZEPH$ZEPH$TRUE | Standard
Load Feature Selections: $DIR$selection.txt
Get Component State: Core | CORE
Get Component State: Tools\Docs | DOCS
Get Component State: Later | LATER
Get Component Space: | NEED
Check Registry: VIEW | 2 | Software\QuorvaneE2E | Where
)" + Report({"CORE", "DOCS", "LATER", "NEED", "TARGETDIR", "EDITION", "VIEW"});
    ASSERT_TRUE(BuildSetup(second, dir / "second.exe"));
    RunResult r2 = RunWine(dir / "second.exe", {"/s"}, 60);
    EXPECT_EQ(r2.exitCode, 0) << r2.output;
    // Sizes stay the script's own (the file's are not merged); the loaded x64
    // mode reads the 64-bit view.
    EXPECT_EQ(ReadFile(dir / "report2.txt"),
              "CORE=TRUE\r\nDOCS=TRUE\r\nLATER=TRUE\r\nNEED=1007\r\n"
              "TARGETDIR=C:\\Program Files\\E2E\\\r\nEDITION=Professional\r\nVIEW=64-bit only\r\n");
}

TEST_F(DataCommandsTest, ATruncatedSelectionFileStopsTheRunWithAClearError) {
    const std::string scratch = WinPath(dir.path()) + "\\";
    std::ofstream(dir / "cut.txt", std::ios::binary) << "Core\r\nTools\r\n$\r\nTRUE\r\n";
    const std::string script = kHeader + "Set Variable: REPORT | " + scratch + "report.txt\n" +
                               "Set Variable: DIR | " + scratch + "\n" + R"(
Define Component: Core | FALSE |
Write to Text File: $REPORT$ | before | FALSE
Load Feature Selections: $DIR$cut.txt
Write to Text File: $REPORT$ | after | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    const fs::path log = dir / "setup.log";
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 60);
    // A run-time error that names the file and the fault ends the script.
    EXPECT_EQ(r.exitCode, 1603) << r.output;
    EXPECT_EQ(ReadFile(dir / "report.txt"), "before\r\n");
    const std::vector<std::string> lines = LogLines(log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(
                   "cut.txt\" is not a feature-selection file: it ends after 1 of its 6 "
                   "lists") != std::string::npos;
    }));
    EXPECT_EQ(lines.back(), "</Quorvane>");
}

}  // namespace
}  // namespace qv::e2e
