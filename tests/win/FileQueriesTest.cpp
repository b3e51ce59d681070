// The file and system queries through the interpreter under Wine: versions of
// real PE files built for the test, existence, disk space, temporary files, the
// file search on its worker (with cancel), the recursive delete with junctions
// and links in the tree, the operating-system names under several Windows
// versions that Wine pretends to be, and the virtual-machine probes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "DataCommands.h"
#include "DispatchTable.h"
#include "EvalCommands.h"
#include "ExitCodes.h"
#include "FileQueries.h"
#include "FileSearch.h"
#include "ImageFixture.h"
#include "ImageListPool.h"
#include "OsLevel.h"
#include "RunFixture.h"
#include "SystemSettings.h"
#include "mscriptexec.h"

namespace qv {
namespace {

using test::Cmd;
using test::Set;

// Turns every forward slash into a backslash and leaves all other characters alone, so a build
// path such as "C:/t/a.exe" becomes "C:\t\a.exe" before it is handed to the ANSI Windows calls.
std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

const std::string kVersioned = WindowsPath(QV_VERSIONED_EXE);
const std::string kUnversioned = WindowsPath(QV_UNVERSIONED_EXE);

// GetTempPathA returns the length without the terminator, so the string holds exactly the path,
// trailing backslash included; Tree and the temporary-file test join names directly onto it. If
// the call fails, n is 0 and the folder is empty.
std::string TempFolder() {
    char buf[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    return std::string(buf, n);
}

// GetSystemDirectoryA gives no trailing backslash, so one is added and a file name such as
// "kernel32.dll" can be appended as it is.
std::string SystemFolder() {
    char buf[MAX_PATH];
    const UINT n = GetSystemDirectoryA(buf, MAX_PATH);
    return std::string(buf, n) + "\\";
}

// The interpreter with the query commands, a silent run, and a host form for
// the worker wait of "Find All Files".
class QueryHost : public test::RecordingHost {
  public:
    // Not owned: QueryRun points it at its own pool, which lives exactly as long as the host.
    TImageListPool* pool = nullptr;
    TImageListPool* HostForm() override { return pool; }
};

// Each case builds a fresh run, so no variable leaks between cases. store must be declared before
// vars, because vars is built on it and members are initialised in declaration order.
struct QueryRun {
    TVariableManager store;
    ScriptVariables vars{store};
    QueryHost host;
    TDispatchTable dispatch;
    std::unique_ptr<TImageListPool> pool;
    int exitCode = 0;

    QueryRun() {
        RegisterDataCommands(dispatch);
        RegisterEvalCommands(dispatch);
        RegisterFileQueryCommands(dispatch);
        RegisterFileSearchCommands(dispatch);
        RegisterOsLevelCommand(dispatch);
        RegisterSystemSettingsCommand(dispatch);
        vars.SetSilent(true);
        // The pool is built on vars, and its pointer is handed to the host only afterwards; until
        // then HostForm would return null.
        pool = std::make_unique<TImageListPool>(vars);
        host.pool = pool.get();
    }
    // exitCode is overwritten by each call, but the variables stay; the link test runs a search
    // and then a delete on the same run.
    void Run(const std::vector<test::FixtureCommand>& commands) {
        const TScriptImage image = test::RoundTrip(test::MakeImage(commands));
        exitCode = RunScript(image, vars, host, dispatch, "C:\\support\\setup.msi");
    }
    // The tests read results by their upper-case name without dollar signs, whether the command
    // was given "asFile", "found" or "$FREE$".
    std::string Get(const std::string& name) const { return vars.GetVariable(name); }
    // A substring search over every line the host logged; it stops at the first match.
    bool Logged(const std::string& part) const {
        for (const std::string& line : host.log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// Runs a program and waits for it.
void RunProgram(std::string command) {
    // command is taken by value because CreateProcessA may write into the command-line buffer. If
    // the process cannot start, the function returns quietly and callers see only missing output.
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return;
    // The wait is at most 30 seconds; after that the handles are closed and the process is left
    // running.
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A scratch tree below the temporary folder, removed afterwards.
class Tree {
  public:
    // Any tree left over from an earlier run is removed before the root is made. The root ends in
    // a backslash, so relative names join directly.
    explicit Tree(const std::string& name) : root_(TempFolder() + name + "\\") {
        Remove();
        CreateDirectoryA(root_.c_str(), nullptr);
    }
    ~Tree() { Remove(); }
    const std::string& Root() const { return root_; }
    // Creates one level only: the parent must already exist. The path is returned whether or not
    // the folder could be made.
    std::string Folder(const std::string& relative) const {
        CreateDirectoryA((root_ + relative).c_str(), nullptr);
        return root_ + relative;
    }
    // Writes a single "x" byte, so a match is never an empty file; the parent folder must exist.
    std::string File(const std::string& relative) const {
        std::ofstream(root_ + relative, std::ios::binary) << "x";
        return root_ + relative;
    }
    // Has("") checks the root folder itself.
    bool Has(const std::string& relative) const {
        return GetFileAttributesA((root_ + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

  private:
    // The trailing backslash is cut off before quoting, so the argument does not end in a
    // backslash followed by a quote, which command-line parsing can read as an escaped quote.
    void Remove() { RunProgram("cmd /c rd /s /q \"" + root_.substr(0, root_.size() - 1) + "\""); }

    std::string root_;
};

TEST(FileQueries, FileVersionsOfRealFiles) {
    const struct {
        std::string file, expected;
    } cases[] = {
        {kVersioned, "1.2.3.4"},
        {kUnversioned, "0.0.0.0"},  // a PE file without version information
        {TempFolder() + "qv-no-such-file.dll", "0.0.0.0"},
        {"", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QueryRun f;
        f.Run({Cmd("Get File Version", {c.file, "$V$"})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("V"), c.expected);
    }
}

TEST(FileQueries, CheckFileVersionAgainstTextsAndFiles) {
    const std::string kernel = SystemFolder() + "kernel32.dll";
    const struct {
        std::string file;
        bool againstFile;
        std::string other, text, expected;
    } cases[] = {
        {kVersioned, false, "", "1.2.3.4", "FALSE"},
        {kVersioned, false, "", "1.2.3.3", "TRUE"},
        {kVersioned, false, "", "1.2", "TRUE"},
        {kVersioned, false, "", "1.2.3.5", "FALSE"},
        {kVersioned, false, "", "1.10", "FALSE"},
        {kVersioned, false, "", "", "TRUE"},
        {kVersioned, false, "", "1.2.3.junk", "TRUE"},  // the last part reads as 0
        {kUnversioned, false, "", "0.0.0.0", "FALSE"},
        {kVersioned, true, kVersioned, "", "FALSE"},
        {kVersioned, true, kUnversioned, "", "TRUE"},
        {kUnversioned, true, kVersioned, "", "FALSE"},
        {kernel, true, kVersioned, "", "TRUE"},  // Wine's kernel32 is 5.1 and later
        {kVersioned, true, kernel, "", "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.other + " / " + c.text);
        QueryRun f;
        f.Run({Cmd("Check File Version",
                   {"R", c.file, c.againstFile ? "TRUE" : "FALSE", c.other, c.text})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("R"), c.expected);
    }
}

// Unlike a bad last part ("1.2.3.junk" reads as 0), a bad middle part ends the run with
// kExitFailure. The command after it never runs, yet R already exists.
TEST(FileQueries, AVersionTextThatIsNoVersionEndsTheScript) {
    QueryRun f;
    f.Run({Set("V", "1.x.3"), Cmd("Check File Version", {"R", kVersioned, "FALSE", "", "$V$"}),
           Set("AFTER", "ran")});
    EXPECT_TRUE(f.Logged("Runtime error in setup script"));
    EXPECT_EQ(f.exitCode, kExitFailure);
    EXPECT_EQ(f.Get("AFTER"), "");
    EXPECT_TRUE(f.vars.IsDefined("R"));  // created before the failure
}

// The third argument TRUE asks for a file and FALSE for a folder. A folder with a trailing
// backslash still counts, and an empty path is FALSE for both.
TEST(FileQueries, ExistenceOfFilesAndFolders) {
    Tree tree("qv-exist");
    tree.File("a.txt");
    tree.Folder("sub");
    const struct {
        std::string path;
        const char *asFile, *asFolder;
    } cases[] = {
        {tree.Root() + "a.txt", "TRUE", "FALSE"},
        {tree.Root() + "sub", "FALSE", "TRUE"},
        {tree.Root() + "sub\\", "FALSE", "TRUE"},
        {tree.Root() + "missing", "FALSE", "FALSE"},
        {"", "FALSE", "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QueryRun f;
        // The path goes in through P, so the command sees it after variable expansion.
        f.Run({Set("P", c.path), Cmd("Does File/Folder Exist", {"asFile", "$P$", "TRUE"}),
               Cmd("Does File/Folder Exist", {"asFolder", "$P$", "FALSE"})});
        EXPECT_EQ(f.Get("ASFILE"), c.asFile);
        EXPECT_EQ(f.Get("ASFOLDER"), c.asFolder);
    }
}

// TRUE asks for the free space and FALSE for the total. A folder that does not exist yet answers
// for its drive, and an empty path gives "0".
TEST(FileQueries, DiskSpaceOfTheVolume) {
    ULARGE_INTEGER available, total;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));
    QueryRun f;
    f.Run({Cmd("Check Disk Space", {"$FREE$", "C:\\windows\\", "TRUE"}),
           Cmd("Check Disk Space", {"TOTAL", "C:\\windows\\", "FALSE"}),
           Cmd("Check Disk Space", {"NOTYET", "C:\\qv-not-made-yet\\deeper\\", "FALSE"}),
           Cmd("Check Disk Space", {"NONE", "", "TRUE"})});
    EXPECT_EQ(f.Get("TOTAL"), std::to_string(total.QuadPart));
    EXPECT_EQ(f.Get("NOTYET"), std::to_string(total.QuadPart));  // its drive answers
    // Other tests write meanwhile: the free space is close, not equal.
    const double free = std::stod(f.Get("FREE"));
    // The tolerance is 256 * 1024 * 1024 = 268435456 bytes.
    EXPECT_NEAR(free, double(available.QuadPart), 256.0 * 1024 * 1024);
    EXPECT_GT(free, 0);
    EXPECT_EQ(f.Get("NONE"), "0");
}

// Two calls give two distinct empty files named "vro…tmp" in the temporary folder; each is deleted
// once checked.
TEST(FileQueries, TemporaryFilesAreNewEmptyFilesInTheTemporaryFolder) {
    QueryRun f;
    f.Run({Cmd("Get Temporary File", {"$ONE$"}), Cmd("Get Temporary File", {"two"})});
    const std::string one = f.Get("ONE"), two = f.Get("TWO");
    EXPECT_NE(one, two);
    for (const std::string& path : {one, two}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(path.rfind(TempFolder() + "vro", 0), 0u);
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 0u);
        DeleteFileA(path.c_str());
    }
}

// Results are joined with '|'. Going by the expectations, a subfolder's matches come before the
// subfolder's own name, which comes before the files at the top. A folder name is listed even
// though "s" does not match *.txt, and a missing folder gives an empty result.
TEST(FileSearch, OrderFlagsAndQuoting) {
    Tree tree("qv-find");
    const std::string d = tree.Root();
    tree.File("a.txt");
    tree.Folder("s");
    tree.File("s\\b.txt");
    tree.File("s\\c.log");
    const struct {
        std::string pattern;
        const char *subfolders, *folderNames;
        std::string expected;
    } cases[] = {
        {d + "*.txt", "TRUE", "TRUE", d + "s\\b.txt|" + d + "s|" + d + "a.txt"},
        {d + "*.txt", "TRUE", "FALSE", d + "s\\b.txt|" + d + "a.txt"},
        {d + "*.txt", "FALSE", "TRUE", d + "s|" + d + "a.txt"},
        {d + "*.txt", "FALSE", "FALSE", d + "a.txt"},
        {d + "*.none", "TRUE", "FALSE", ""},
        {d + "missing\\*.*", "TRUE", "TRUE", ""},
        {d + "s\\*.*", "FALSE", "FALSE", d + "s\\b.txt|" + d + "s\\c.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.subfolders + " " + c.folderNames);
        QueryRun f;
        f.Run({Cmd("Find All Files", {c.pattern, c.subfolders, c.folderNames, "$FOUND$"})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("FOUND"), c.expected);
    }
    // A path with a blank comes back in double quotes; the last file found is
    // the progress text, and the bar runs from 0 to 100.
    tree.Folder("with space");
    tree.File("with space\\x.txt");
    QueryRun f;
    f.Run({Cmd("Find All Files", {d + "with space\\*.txt", "TRUE", "TRUE", "found"})});
    EXPECT_EQ(f.Get("FOUND"), "\"" + d + "with space\\x.txt\"");
    EXPECT_EQ(f.Get("ZEPH_thProgressText"), d + "with space\\x.txt");
    EXPECT_EQ(f.Get("ZEPH_thMax"), "100");
}

// With ZEPH_IsCancelled set, the first run keeps what was found and goes on, exiting 0. The second
// sets ABORTONERROR: the target keeps "old", the rest is skipped, and the run ends with
// kExitUserCancel.
TEST(FileSearch, ACancelKeepsWhatWasFoundOrEndsTheScript) {
    Tree tree("qv-cancel");
    tree.File("a.txt");
    const std::string pattern = tree.Root() + "*.txt";
    {
        QueryRun f;
        f.Run({Set("ZEPH_IsCancelled", "TRUE"), Set("ABORTEDONERROR", "TRUE"),
               Cmd("Find All Files", {pattern, "TRUE", "TRUE", "FOUND"}), Set("AFTER", "ran")});
        EXPECT_EQ(f.Get("FOUND"), tree.Root() + "a.txt");
        EXPECT_EQ(f.Get("ABORTEDONERROR"), "TRUE");
        EXPECT_EQ(f.Get("AFTER"), "ran");
        EXPECT_EQ(f.exitCode, 0);
    }
    {
        QueryRun f;
        f.Run({Set("FOUND", "old"), Set("ABORTONERROR", "TRUE"), Set("ZEPH_IsCancelled", "TRUE"),
               Cmd("Find All Files", {pattern, "TRUE", "TRUE", "FOUND"}), Set("AFTER", "ran")});
        EXPECT_EQ(f.Get("FOUND"), "old");
        EXPECT_EQ(f.Get("AFTER"), "");
        EXPECT_EQ(f.exitCode, kExitUserCancel);
        EXPECT_TRUE(f.Logged("Find All Files cancelled"));
    }
}

// Matching files go, including the read-only c.tmp, as do folders left empty ("s\t", "s") or
// already empty ("empty"). The root and any folder that still holds another name, such as "u",
// stay.
TEST(FileSearch, DeleteFilesRecursiveKeepsTheRootAndOtherNames) {
    Tree tree("qv-delete");
    tree.File("a.tmp");
    tree.File("keep.txt");
    tree.Folder("s");
    tree.File("s\\b.tmp");
    tree.Folder("s\\t");
    const std::string readOnly = tree.File("s\\t\\c.tmp");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    tree.Folder("u");
    tree.File("u\\keep.log");
    tree.Folder("empty");
    QueryRun f;
    f.Run({Set("D", tree.Root()), Cmd("Delete Files Recursive", {"$D$*.tmp"})});
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_TRUE(tree.Has(""));
    EXPECT_TRUE(tree.Has("keep.txt"));
    EXPECT_TRUE(tree.Has("u\\keep.log"));
    for (const char* gone : {"a.tmp", "s\\b.tmp", "s\\t\\c.tmp", "s\\t", "s", "empty"})
        EXPECT_FALSE(tree.Has(gone)) << gone;
}

// The trees of make-link-trees: deep\sub\link leads to outside\deep, and
// whole\sub\link to outside itself.
TEST(FileSearch, LinksInTheTreeAreNeverEntered) {
    // An unset variable becomes an empty string, so the assertion below stops the test with its
    // message instead of dereferencing null.
    const std::string trees =
        WindowsPath(std::getenv("QV_LINK_TREES") ? std::getenv("QV_LINK_TREES") : "");
    ASSERT_FALSE(trees.empty()) << "QV_LINK_TREES is not set";
    const std::string outside = trees + "\\outside\\";
    for (const char* name : {"deep", "whole"}) {
        SCOPED_TRACE(name);
        const std::string root = trees + "\\" + name + "\\";
        const DWORD link = GetFileAttributesA((root + "sub\\link").c_str());
        ASSERT_NE(link, INVALID_FILE_ATTRIBUTES);
        // Without a reparse point the checks below would pass without any link to follow, so the
        // test stops here.
        ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT) << "Wine lists no reparse point";
        QueryRun f;
        f.Run({Cmd("Find All Files", {root + "*.tmp", "TRUE", "TRUE", "FOUND"})});
        // The link is listed like a folder name, but nothing behind it is reported: only mine.tmp
        // matches.
        EXPECT_EQ(f.Get("FOUND"), root + "sub\\link|" + root + "sub|" + root + "mine.tmp");

        f.Run({Cmd("Delete Files Recursive", {root + "*.tmp"})});
        EXPECT_TRUE(Exists(outside + "precious.tmp"));
        EXPECT_TRUE(Exists(outside + "deep\\also.tmp"));
        EXPECT_FALSE(Exists(root + "mine.tmp"));
        EXPECT_TRUE(Exists(root));
        // Windows removes a junction as a folder; Wine cannot remove its Unix
        // link so, and the link stays. Either way nothing behind it is touched.
    }
}

// The current directory is set to the tree, so any of these roots, if accepted as relative, would
// reach a.tmp or s\b.tmp. Both must survive every case.
TEST(FileSearch, ARelativeOrEmptyRootIsRefused) {
    Tree tree("qv-relative");
    tree.File("a.tmp");
    tree.Folder("s");
    tree.File("s\\b.tmp");
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(tree.Root().c_str()));
    for (const char* root : {"$UNSET_ROOT$*.tmp", "$UNSET_ROOT$\\*.tmp", "*.tmp", "\\*.tmp",
                             "C:*.tmp", "s\\*.tmp", ""}) {
        SCOPED_TRACE(root);
        QueryRun f;
        f.Run({Set("UNSET_ROOT", ""), Cmd("Delete Files Recursive", {root}),
               Cmd("Find All Files", {root, "TRUE", "TRUE", "FOUND"})});
        EXPECT_TRUE(f.Logged("Delete Files Recursive: refused the path"));
        EXPECT_TRUE(f.Logged("Find All Files: refused the path"));
        EXPECT_EQ(f.Get("FOUND"), "");
        EXPECT_TRUE(tree.Has("a.tmp"));
        EXPECT_TRUE(tree.Has("s\\b.tmp"));
    }
    // Only EXPECT checks sit in the loop, so this restore is always reached.
    SetCurrentDirectoryA(previous);
    // A drive-letter path and a UNC path count as absolute; three leading backslashes do not.
    EXPECT_TRUE(IsAbsoluteSearchPath("C:\\d\\*.*"));
    EXPECT_TRUE(IsAbsoluteSearchPath("\\\\server\\share\\*.*"));
    EXPECT_FALSE(IsAbsoluteSearchPath("\\\\\\x"));
}

// ---- the operating system ----

// Runs qvoslevel.exe under a name of its own whose Windows version Wine is told
// to report (HKCU\Software\Wine\AppDefaults\<name>\Version), and returns its line.
std::string OsLevelAs(const std::string& version) {
    // Each version gets its own copy of the program, because the AppDefaults key is looked up by
    // executable name. Returns "no copy" if copying fails, and an empty line if the program wrote
    // nothing.
    const std::string name = "qvos-" + version + ".exe";
    const std::string copy = TempFolder() + name;
    if (!CopyFileA(WindowsPath(QV_OSLEVEL_EXE).c_str(), copy.c_str(), FALSE)) return "no copy";
    const std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY k;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                    nullptr);
    // The size counts the terminating zero, as a REG_SZ value needs.
    RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   version.size() + 1);
    RegCloseKey(k);
    const std::string out = copy + ".txt";
    // The whole command is wrapped in an extra pair of quotes, because cmd /c strips the outer
    // pair when the text starts with a quote, which keeps both quoted paths intact.
    RunProgram("cmd /c \"\"" + copy + "\" > \"" + out + "\"\"");
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    DeleteFileA(out.c_str());
    DeleteFileA(copy.c_str());
    // The output file, the copy and the registry key are removed, so each version starts clean.
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    return line;
}

TEST(OsLevel, NamesAndServicePacksOfTheVersionsWinePretends) {
    // name, service pack, then settings 17 to 32 (9x, NT, at least 4.0 4.10 4.11
    // 4.90 4.0 5.0 5.1 5.2, pack at least 1 to 6), 68 (server), 69 (6.0), 76
    // (server 2008 or later), 79 (6.1), 81 (server 6.1), 87 (6.2), 88 (server 6.2),
    // then the virtual-machine probes 70, 71 and 74, which fault here.
    const struct {
        const char *version, *line;
    } cases[] = {
        {"win95", "95 0 1 0 1 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
        {"win98", "98SE 0 1 0 1 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
        {"winme", "ME 0 1 0 1 1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
        {"nt40", "NT4 6 0 1 1 0 0 0 1 0 0 0 1 1 1 1 1 1 0 0 0 0 0 0 0 0 0 1"},
        {"win2k", "2000 4 0 1 1 1 1 1 1 1 0 0 1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 1"},
        {"winxp", "XP 3 0 1 1 1 1 1 1 1 1 0 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 1"},
        {"win2003", "2003 2 0 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 1"},
        {"vista", "VISTA 2 0 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 0 1 0 0 0 0 0 0 0 1"},
        {"win2008", "2008 2 0 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 1 1 0 0 0 0 0 0 1"},
        // Wine 8.0 reports "win7" as a server and "win2008r2" as a workstation.
        {"win7", "2008R2 1 0 1 1 1 1 1 1 1 1 1 1 0 0 0 0 0 1 1 1 1 1 0 0 0 0 1"},
        {"win2008r2", "SEVEN 1 0 1 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 1 0 1 0 0 0 0 0 1"},
        {"win8", "METRO 0 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 0 1 0 1 0 1 0 0 0 1"},
        // Later systems tell a program without a manifest that names them 6.2.
        {"win81", "METRO 0 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 0 1 0 1 0 1 0 0 0 1"},
        {"win10", "METRO 0 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 0 1 0 1 0 1 0 0 0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(OsLevelAs(c.version), c.line);
    }
}

// The name and pack are checked against OsName(SystemOsFacts()), so the command and the direct
// call must agree. Setting 90 gives an empty result, not an error.
TEST(OsLevel, TheCommandsReportThisPrefix) {
    QueryRun f;
    f.Run({Cmd("Get OS or SP Level", {"NAME", "TRUE"}), Cmd("Get OS or SP Level", {"SP", "FALSE"}),
           Cmd("Get System Settings", {"ADMIN", "0"}), Cmd("Get System Settings", {"WOW", "65"}),
           Cmd("Get System Settings", {"ARCH", "75"}), Cmd("Get System Settings", {"W", "82"}),
           Cmd("Get System Settings", {"H", "83"}), Cmd("Get System Settings", {"PC", "61"}),
           Cmd("Get System Settings", {"USER", "60"}), Cmd("Get System Settings", {"MB", "84"}),
           Cmd("Get System Settings", {"GROUP", "63"}),
           Cmd("Get System Settings", {"BEYOND", "90"}),
           Cmd("Get System Settings", {"LANG", "33"})});
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_EQ(f.Get("NAME"), OsName(SystemOsFacts()));
    EXPECT_NE(f.Get("NAME"), "UNKNOWN");
    EXPECT_EQ(f.Get("SP"), std::to_string(SystemOsFacts().servicePack));
    EXPECT_EQ(f.Get("ADMIN"), "TRUE");  // Wine: always an administrator
    EXPECT_EQ(f.Get("GROUP"), "ADMIN");
    EXPECT_EQ(f.Get("WOW"), "TRUE");  // a 32-bit program in a win64 prefix
    EXPECT_EQ(f.Get("ARCH"), "AMD64");
    EXPECT_EQ(f.Get("W"), std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(f.Get("H"), std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(f.Get("PC"), name);
    char user[256];
    size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_EQ(f.Get("USER"), user);
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Total physical memory is divided by 1 << 20 = 1048576 and must be within 1 MB of the
    // command's answer.
    EXPECT_NEAR(std::stod(f.Get("MB")), double(memory.ullTotalPhys) / (1 << 20), 1.0);
    EXPECT_EQ(f.Get("BEYOND"), "");
    EXPECT_FALSE(f.Get("LANG").empty()) << "winver.exe has no translation table";
}

// "1x" is not a whole number, so the run ends with kExitFailure before AFTER is set.
TEST(OsLevel, ASettingThatIsNoNumberEndsTheScript) {
    QueryRun f;
    f.Run({Cmd("Get System Settings", {"R", "1x"}), Set("AFTER", "ran")});
    EXPECT_TRUE(f.Logged("Runtime error in setup script"));
    EXPECT_EQ(f.exitCode, kExitFailure);
    EXPECT_EQ(f.Get("AFTER"), "");
}

// The probes fault outside a virtual machine; the program that runs them (and
// "Get System Settings" 70, 71 and 74 on its facts) lives on and reports "no".
// They run in processes of their own: under Wine a crash inside this test
// program can end it with exit code 0, which would hide the failure.
TEST(VirtualMachineProbe, FaultsOnlyMeanNo) {
    // The size check guards the substr. The last six characters are the three probe values, which
    // must match the ending of every row in the table above.
    for (const char* version : {"winxp", "win10"}) {
        SCOPED_TRACE(version);
        const std::string line = OsLevelAs(version);
        ASSERT_GE(line.size(), 6u) << line;
        EXPECT_EQ(line.substr(line.size() - 6), " 0 0 1") << line;
    }
}

}  // namespace
}  // namespace qv
