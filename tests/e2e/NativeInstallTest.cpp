// A small product installed silently by the native engine under Wine: files in
// nested folders from the data folder, registry values of every type in both
// views, a shortcut, a file type, an environment variable, an INI entry and a
// service that starts and stops, a program registered ("Register Library") and
// registry deleted ("Delete Registry");
// at once, and delayed until "Apply Changes".
// The prefix is checked afterwards, and so are the four native log files and
// the engine log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kProduct = "{7C0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C81}";
const std::string kKey = "HKLM\\Software\\QuorvaneNative";
const std::string kUserKey = "HKCU\\Software\\QuorvaneNative";

RunResult Reg(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " reg " + args);
}

// The "reg query" line of one value without its indentation ("" when missing).
std::string RegValue(const std::string& key, const std::string& name,
                     const std::string& view = "") {
    RunResult r = Reg("query '" + key + "' /v " + name + (view.empty() ? "" : " /reg:" + view));
    if (r.exitCode != 0) return "";
    const size_t at = r.output.find("    " + name + "    ");
    if (at == std::string::npos) return "";
    std::string line = r.output.substr(at + 4, r.output.find('\n', at) - at - 4);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class NativeInstallTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        TearDown();
        // Logs that an earlier, interrupted run left in an engine cache.
        const fs::path data = WinePrefix() / "drive_c" / "ProgramData";
        if (fs::exists(data))
            for (const auto& cache : fs::directory_iterator(data))
                for (const char* suffix : {".native.elements.log", ".native.data.log",
                                           ".native.weight.log", ".native.bitness.log"})
                    fs::remove(cache.path() / (std::string(kProduct) + suffix));
    }
    void TearDown() override {
        Reg("delete '" + kKey + "' /f /reg:32");
        Reg("delete '" + kKey + "' /f /reg:64");
        Reg("delete '" + kUserKey + "' /f");
        Reg("delete 'HKCR\\QuorvaneNative.Doc' /f");
        Reg("delete 'HKCR\\.qvnd' /f");
        Reg("delete 'HKCU\\Environment' /v QV_NATIVE_E2E /f");
        // The registration of the installed product.
        Reg("delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Native E2E' "
            "/f");
        Reg(std::string("delete 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
            kProduct + "' /f");
        Reg(std::string("delete 'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct +
            "' /f");
        RunHost(std::string(QV_WINE) + " sc stop QuorvaneE2ESvc");
        RunHost(std::string(QV_WINE) + " sc delete QuorvaneE2ESvc");
    }

    // The product on the build machine: three files, two of them in nested folders.
    void MakeProduct() {
        fs::create_directories(dir / "product" / "bin");
        fs::create_directories(dir / "product" / "docs" / "guide");
        std::ofstream(dir / "product" / "app.txt", std::ios::binary) << "the application";
        std::ofstream(dir / "product" / "bin" / "tool.dat", std::ios::binary)
            << std::string(300000, 'x');
        std::ofstream(dir / "product" / "docs" / "guide" / "read me.txt", std::ios::binary)
            << "guide";
    }

    std::string Script(bool delayed) {
        const std::string app = WinPath(dir / "App") + "\\";
        return R"(
[Setup]
ProductCode = {7C0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C81}
ProductTitle = Native E2E
[Script]
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | )" +
               std::string(delayed ? "TRUE" : "FALSE") + R"(
Set Variable: APPDIR | )" +
               app +
               R"(
Set Variable: REPORT | )" +
               WinPath(dir / "report.txt") +
               R"(
@files product
Install Files: | | $APPDIR$ | | | | | | | | |
Write Registry: | 2 | Software\QuorvaneNative\Sub | Text | hello $TITLE$ | TRUE |
Write Registry: | 2 | Software\QuorvaneNative\Sub | Number | 42 | | TRUE
Write Registry: | 2 | Software\QuorvaneNative\Sub | Expand | %TEMP%\x | | EXPANDSTRING
Write Registry: | 2 | Software\QuorvaneNative\Sub | Bytes | 0a ff 10 | | BINARY
Write Registry: | 2 | Software\QuorvaneNative\Sub | Multi | one | | APPEND
Write Registry: | 2 | Software\QuorvaneNative\Sub | Multi | zero | | PREPEND
Write Registry: | 1 | Software\QuorvaneNative | User | yes | TRUE |
Write Registry: | 2 | Software\QuorvaneNative\Gone\Deep | Kept | until deleted | TRUE |
Delete Registry: 2 | Software\QuorvaneNative\Gone | | TRUE
Delete Registry: 2 | Software\QuorvaneNative\Sub | Bytes | FALSE
Set 64 Bit Mode: | | TRUE
Write Registry: | 2 | Software\QuorvaneNative | View | 64-bit | TRUE |
Set 64 Bit Mode: TRUE | |
Write Registry: | 2 | Software\QuorvaneNative | View | 32-bit | TRUE |
Create Shortcut: $APPDIR$app.txt | Native App | $APPDIR$Menu | The app | /x | $APPDIR$ | | |
Create File Type: QuorvaneNative.Doc | $APPDIR$app.exe | Native Document | | | .qvnd | """open,%1"""
Set Environment: QV_NATIVE_E2E | on | 0 | 2 | TRUE | FALSE
Edit INI File: $APPDIR$ | settings.ini | 0 | General | Name | Quorvane
Edit INI File: $APPDIR$ | settings.ini | 3 | General | List | b
Edit INI File: $APPDIR$ | settings.ini | 3 | General | List | a
@files )" + (Win32Dir() / "tests" / "win" / "qvservice.exe").string() +
               R"(
Install Service: | $APPDIR$ | | QuorvaneE2ESvc | Quorvane E2E Service | Started and stopped by the test | 0 | | | | 1 | 1 | | |
Control Service: QuorvaneE2ESvc | started-by-e2e | 0 | TRUE
Control Service: QuorvaneE2ESvc | | 1 | TRUE
Register Library: $APPDIR$qvservice.exe | TRUE | REGISTERED
Set Variable: BAR | $ZEPH_thProgress$ of $ZEPH_thMax$
Check Registry: BEFORE | 2 | Software\QuorvaneNative\Sub | Text
Apply Changes: | RESULT | TRUE | FALSE
Write to Text File: $REPORT$ | BEFORE=$BEFORE$ | FALSE
Write to Text File: $REPORT$ | REGISTERED=$REGISTERED$ | FALSE
Write to Text File: $REPORT$ | RESULT=$RESULT$ | FALSE
Write to Text File: $REPORT$ | CACHE=$ENGINECACHE$ | FALSE
Write to Text File: $REPORT$ | BAR=$BAR$ | FALSE
)";
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"native"};
};

TEST_P(NativeInstallTest, InstallsTheProductAndLogsEveryChange) {
    const bool delayed = GetParam();
    MakeProduct();
    ASSERT_TRUE(BuildSetup(Script(delayed), dir / "setup.exe"));
    // The packager laid the files out in the data folder, by header.
    ASSERT_TRUE(fs::exists(dir / "data"));
    const fs::path log = dir / "setup.log";
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.output << "\n" << ReadUtf16File(log);

    const fs::path app = dir / "App";
    EXPECT_EQ(ReadFile(app / "app.txt"), "the application");
    EXPECT_EQ(ReadFile(app / "bin" / "tool.dat").size(), 300000u);
    EXPECT_EQ(ReadFile(app / "docs" / "guide" / "read me.txt"), "guide");
    EXPECT_TRUE(fs::exists(app / "Menu" / "Native App.lnk"));
    EXPECT_EQ(ReadFile(app / "settings.ini"), "[General]\r\nName=Quorvane\r\nList=a, b\r\n");

    const std::string sub = kKey + "\\Sub";
    EXPECT_EQ(RegValue(sub, "Text", "32"), "Text    REG_SZ    hello Native E2E");
    EXPECT_EQ(RegValue(sub, "Number", "32"), "Number    REG_DWORD    0x2a");
    EXPECT_EQ(RegValue(sub, "Expand", "32"), "Expand    REG_EXPAND_SZ    %TEMP%\\x");
    // "Delete Registry" acts at once in both modes: delayed, before the writes.
    EXPECT_EQ(RegValue(sub, "Bytes", "32"), delayed ? "Bytes    REG_BINARY    0AFF10" : "");
    EXPECT_EQ(RegValue(kKey + "\\Gone\\Deep", "Kept", "32"),
              delayed ? "Kept    REG_SZ    until deleted" : "");
    EXPECT_EQ(Reg("query '" + kKey + "\\Gone' /reg:32").exitCode == 0, delayed);
    EXPECT_EQ(RegValue(sub, "Multi", "32"), "Multi    REG_MULTI_SZ    zero\\0one");
    EXPECT_EQ(RegValue(kKey, "View", "64"), "View    REG_SZ    64-bit");
    EXPECT_EQ(RegValue(kKey, "View", "32"), "View    REG_SZ    32-bit");
    EXPECT_EQ(RegValue(kUserKey, "User"), "User    REG_SZ    yes");
    EXPECT_NE(Reg("query 'HKCR\\.qvnd' /ve").output.find("QuorvaneNative.Doc"), std::string::npos);
    EXPECT_NE(Reg("query 'HKCR\\QuorvaneNative.Doc\\Shell\\open\\Command' /ve")
                  .output.find("app.exe\" \"%1\""),
              std::string::npos);
    EXPECT_EQ(RegValue("HKCU\\Environment", "QV_NATIVE_E2E"), "QV_NATIVE_E2E    REG_SZ    on");
    // The service was created, started with its argument and stopped again.
    const std::string service = "HKLM\\System\\CurrentControlSet\\Services\\QuorvaneE2ESvc";
    const std::string imagePath = RegValue(service, "ImagePath");  // REG_SZ under Wine
    EXPECT_EQ(imagePath.substr(imagePath.find("    \"") + 4),
              "\"" + WinPath(app / "qvservice.exe") + "\"")
        << imagePath;
    EXPECT_EQ(RegValue(service, "Description"),
              "Description    REG_SZ    Started and stopped by the test");
    EXPECT_EQ(ReadFile(app / "qvservice.exe.started"), "started-by-e2e\r\n");
    EXPECT_TRUE(fs::exists(app / "qvservice.exe.stopped"));

    // Delayed: nothing was written before "Apply Changes". "Register Library" acts
    // at once in both modes: delayed, the program was not there yet.
    const std::vector<std::string> report = Lines(dir / "report.txt");
    ASSERT_EQ(report.size(), 5u) << ReadFile(dir / "report.txt");
    EXPECT_EQ(report[0], delayed ? "BEFORE=NO$KEY" : "BEFORE=hello Native E2E");
    EXPECT_EQ(report[1], delayed ? "REGISTERED=FALSE" : "REGISTERED=TRUE");
    EXPECT_EQ(report[2], "RESULT=COMPLETE");
    // Run at once, every change command ran once: the bar, on the scale qvscript
    // worked out from the commands and the shipped files, ends full.
    if (!delayed) {
        const std::string bar = report[4].substr(4);
        const size_t of = bar.find(" of ");
        ASSERT_NE(of, std::string::npos) << bar;
        EXPECT_EQ(bar.substr(0, of), bar.substr(of + 4));
        EXPECT_GT(std::stoull(bar.substr(of + 4)), 300000u) << bar;
    }
    // The program registered itself from its own folder.
    EXPECT_EQ(ReadFile(app / "qvservice.exe.regserver"), delayed ? "" : WinPath(app) + "\r\n");

    // The four log files in the engine cache, one line per undo entry each.
    // The engine cache is a C:\ folder of the prefix.
    std::string cache = report[3].substr(6);
    ASSERT_EQ(AsciiLower(cache.substr(0, 3)), "c:\\") << cache;
    std::replace(cache.begin(), cache.end(), '\\', '/');
    const fs::path base = WinePrefix() / "drive_c" / cache.substr(3) / kProduct;
    const auto elements = Lines(base.string() + ".native.elements.log");
    const auto data = Lines(base.string() + ".native.data.log");
    const auto weights = Lines(base.string() + ".native.weight.log");
    const auto bitness = Lines(base.string() + ".native.bitness.log");
    ASSERT_FALSE(elements.empty()) << base;
    EXPECT_EQ(data.size(), elements.size());
    EXPECT_EQ(weights.size(), elements.size());
    EXPECT_EQ(bitness.size(), elements.size());
    auto count = [&](const std::string& action) {
        return std::count(elements.begin(), elements.end(), action);
    };
    // Folders App, App\bin, App\docs\guide (one entry per nested create), the
    // menu folder; three files and the shortcut; every registry write.
    EXPECT_EQ(count("Delete File"), 5);
    EXPECT_EQ(count("Delete Service"), 1);
    EXPECT_EQ(count("Delete Environment"), 1);
    EXPECT_EQ(count("Remove INI Entry"), 3);
    EXPECT_GE(count("Delete Folder"), 3);
    // 10 values, 3 from the file type, the service's description
    EXPECT_EQ(count("Delete Registry"), 10 + 3 + 1);
    // The first registry write created Software\QuorvaneNative and its Sub key.
    const auto firstRegistry = std::find(elements.begin(), elements.end(), "Delete Registry");
    const size_t k = static_cast<size_t>(firstRegistry - elements.begin());
    EXPECT_EQ(data[k],
              "-2147483646,Software\\QuorvaneNative\\Sub,Text,Software\\QuorvaneNative\\Sub,"
              "Software\\QuorvaneNative");
    EXPECT_EQ(weights[k], "1536");
    const auto view64 =
        std::find(data.begin(), data.end(),
                  "-2147483646,Software\\QuorvaneNative,View,Software\\QuorvaneNative");
    ASSERT_NE(view64, data.end());
    EXPECT_EQ(bitness[static_cast<size_t>(view64 - data.begin())], "x64");

    const std::vector<std::string> lines = LogLines(log);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    if (delayed) {
        EXPECT_TRUE(has("      <NATIVE DELAYEDINSTALL>"));
        EXPECT_TRUE(has("      </NATIVE DELAYEDINSTALL>"));
    } else {
        EXPECT_TRUE(has("      <NATIVE INSTALL>"));
    }
    EXPECT_TRUE(has("        <Install Files>"));
    // Each copied file once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "        < " + WinPath(app / "docs" / "guide" / "read me.txt") + " >"),
              1);
    EXPECT_TRUE(has("        </Write Registry>"));
    fs::remove_all(base.parent_path());
}

INSTANTIATE_TEST_SUITE_P(Modes, NativeInstallTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Delayed" : "Immediate"; });

// File types as the shell uses them: the registered command lines pass the
// document in double quotes (by default, and from the ";" form of the verbs),
// opening a document starts the program with the document's path as one
// argument, and the uninstall takes the file types away again.
class FileTypeTest : public ::testing::Test {
  protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        for (const char* key : {"QvFileType.Doc", "QvFileType.Two", ".qvft", ".qvf2"})
            Reg(std::string("delete 'HKCR\\") + key + "' /f");
        Reg(std::string("delete '") + kUninstallRoot + "File Type E2E' /f");
        Reg(std::string("delete '") + kUninstallRoot + kFileTypeProduct + "' /f");
        Reg(std::string("delete 'HKLM\\Software\\Hollberk\\Quorvane\\Ident.Cache\\") +
            kFileTypeProduct + "' /f");
        fs::remove_all(app);
    }
    static constexpr const char* kFileTypeProduct = "{7C0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C82}";
    static constexpr const char* kUninstallRoot =
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    std::string Script() const {
        return std::string(R"(
[Setup]
ProductCode = {7C0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C82}
ProductTitle = File Type E2E
[Script]
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: REMOVE | FALSE
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files )") + (Win32Dir() / "tests" / "win" / "qvargs.exe").string() +
               R"(
Install Files: | | C:\Qv File Type\ | | | | | | | | |
Create File Type: QvFileType.Doc | C:\Qv File Type\qvargs.exe | A document | | | .qvft |
Create File Type: QvFileType.Two | C:\Qv File Type\qvargs.exe | Two verbs | | | .qvf2 | open; print,/p %1
Apply Changes: | RESULT | TRUE | FALSE
End
)";
    }
    static std::string Command(const std::string& type, const std::string& verb) {
        const std::string out =
            Reg("query 'HKCR\\" + type + "\\Shell\\" + verb + "\\Command' /ve").output;
        const size_t at = out.find("REG_SZ    ");
        if (at == std::string::npos) return out;
        std::string line = out.substr(at + 10, out.find('\n', at) - at - 10);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line;
    }

    SupportFolderSweeper sweeper;
    ScratchDir dir{"filetype"};
    const fs::path app = WinePrefix() / "drive_c" / "Qv File Type";
};

TEST_F(FileTypeTest, OpeningADocumentStartsTheProgramWithItsPath) {
    ASSERT_TRUE(BuildSetup(Script(), dir / "setup.exe"));
    const fs::path log = dir / "setup.log";
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.output << "\n" << ReadUtf16File(log);

    const std::string program = "\"C:\\Qv File Type\\qvargs.exe\"";
    EXPECT_EQ(Command("QvFileType.Doc", "open"), program + " \"%1\"");
    EXPECT_EQ(Command("QvFileType.Two", "open"), program + " \"%1\"");
    EXPECT_EQ(Command("QvFileType.Two", "print"), program + " /p \"%1\"");

    // The shell opens a document whose path has blanks through its file type.
    const fs::path document = app / "my notes.qvft";
    std::ofstream(document, std::ios::binary) << "notes";
    r = RunHost(std::string(QV_WINE) + " start /wait /unix '" + document.string() + "'");
    const std::vector<std::string> started = Lines(app / "qvargs.txt");
    ASSERT_EQ(started.size(), 2u) << r.output << ReadFile(app / "qvargs.txt");
    EXPECT_EQ(started[0], program + " \"C:\\Qv File Type\\my notes.qvft\"");
    EXPECT_EQ(started[1], "C:\\Qv File Type\\my notes.qvft");

    // The uninstall takes the file types with it.
    fs::remove(app / "qvargs.txt");
    fs::remove(document);
    r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log), "REMOVE=TRUE"}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.output << "\n" << ReadUtf16File(log);
    for (const char* key : {"QvFileType.Doc", "QvFileType.Two", ".qvft", ".qvf2"})
        EXPECT_NE(Reg(std::string("query 'HKCR\\") + key + "'").exitCode, 0) << key;
}

}  // namespace
}  // namespace qv::e2e
