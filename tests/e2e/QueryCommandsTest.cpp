// A silent setup that runs every file and system query on fixtures in the
// prefix and writes what it found to a report, compared with what the prefix
// really holds; and the recursive delete with a junction in the tree and an
// unset root variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

// Shared setup header; each test appends its own script lines after the "[Script]" line, so the
// script's first command always starts on a fresh line.
const std::string kHeader = R"(
[Setup]
ProductCode = {0A1B2C3D-1717-2222-3333-444455556666}
ProductTitle = Query Commands
[Script]
)";

// Builds one "Write to Text File" line per name, each writing "NAME=$NAME$" to the report. For
// example, {"SP"} gives "Write to Text File: $REPORT$ | SP=$SP$ | FALSE\n", and an empty list
// gives "".
std::string Report(std::initializer_list<const char*> names) {
    std::string lines;
    for (const char* n : names)
        lines += "Write to Text File: $REPORT$ | " + std::string(n) + "=$" + n + "$ | FALSE\n";
    return lines;
}

// Parses the report into name→value pairs. Lines without '=' are skipped, and a name written twice
// keeps its last value.
std::map<std::string, std::string> ReadReport(const fs::path& file) {
    std::map<std::string, std::string> values;
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        // The report's lines end in "\r\n", and getline leaves the '\r', which would otherwise end
        // up in every value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // Splits at the first '=' only, so "FOUND=a|b=c" keeps "a|b=c" as the value, and
        // "NOTFOUND=" stores "".
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// What a Windows command prints in the prefix, without the line end.
std::string WineEcho(const std::string& text) {
    // Wine may print other lines before the echoed text, so trailing line ends are trimmed and
    // only the last line is kept. For example, "note\nalice\r\n" gives "alice".
    RunResult r = RunHost(std::string(QV_WINE) + " cmd /c echo " + text);
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    const size_t cut = out.find_last_of('\n');
    return cut == std::string::npos ? out : out.substr(cut + 1);
}

// Each test gets its own scratch folder and support folder sweeper. TearDown removes the
// per-program version setting for query.exe, so that pin does not outlive the test that sets it;
// its result is not checked.
class QueryCommandsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        RunHost(std::string(QV_WINE) +
                " reg delete 'HKCU\\Software\\Wine\\AppDefaults\\query.exe' /f");
    }
    SupportFolderSweeper sweeper;
    ScratchDir dir{"querycmds"};
};

TEST_F(QueryCommandsTest, EveryQueryReportsWhatThePrefixHolds) {
    // The engine is told it runs on Windows XP (Wine's per-program setting; Wine
    // 8.0 reports its "win7" as a server).
    RunResult pinned = RunHost(std::string(QV_WINE) +
                               " reg add 'HKCU\\Software\\Wine\\AppDefaults\\query.exe' /v Version "
                               "/t REG_SZ /d winxp /f");
    // The OSNAME, SP, NT, SEVENUP and EIGHTUP expectations below hold only with this pin in place,
    // so the test stops if it cannot be set.
    ASSERT_EQ(pinned.exitCode, 0) << pinned.output;
    fs::copy_file(Win32Dir() / "tests" / "win" / "qvversioned.exe", dir / "versioned.exe");
    // The tree holds a.txt, s\b.txt and s\c.log; the "*.txt" search must list the two .txt files
    // and the folder s, but not c.log.
    fs::create_directories(dir / "tree" / "s");
    std::ofstream(dir / "tree" / "a.txt") << "a";
    std::ofstream(dir / "tree" / "s" / "b.txt") << "b";
    std::ofstream(dir / "tree" / "s" / "c.log") << "c";
    // The trailing backslash lets the script write "$DIR$tree" with no separator of its own.
    const std::string scratch = WinPath(dir.path()) + "\\";

    const std::string source = kHeader + "Set Variable: REPORT | " + scratch + "report.txt\n" +
                               "Set Variable: DIR | " + scratch + "\n" + R"(
Get Temporary File: TEMPFILE
Does File/Folder Exist: ISFILE | $DIR$tree\a.txt | TRUE
Does File/Folder Exist: FILEASFOLDER | $DIR$tree\a.txt | FALSE
Does File/Folder Exist: ISFOLDER | $DIR$tree\s | FALSE
Check Disk Space: FREE | C:\ | TRUE
Check Disk Space: TOTAL | C:\ | FALSE
Get File Version: $DIR$versioned.exe | VERSION
Get File Version: $DIR$tree\a.txt | NOVERSION
Check File Version: NEWER | $DIR$versioned.exe | FALSE | | 1.2.3.3
Check File Version: SAME | $DIR$versioned.exe | FALSE | | 1.2.3.4
Check File Version: THANFILE | $DIR$versioned.exe | TRUE | $DIR$tree\a.txt |
Find All Files: $DIR$tree\*.txt | TRUE | TRUE | FOUND
Find All Files: $DIR$nothing\*.* | TRUE | TRUE | NOTFOUND
Get OS or SP Level: OSNAME | TRUE
Get OS or SP Level: SP | FALSE
Get System Settings: ADMIN | 0
Get System Settings: NT | 18
Get System Settings: SEVENUP | 79
Get System Settings: EIGHTUP | 87
Get System Settings: OWNER | 35
Get System Settings: USER | 60
Get System Settings: COMPUTER | 61
Get System Settings: GROUP | 63
Get System Settings: WOW64 | 65
Get System Settings: VMWARE | 70
Get System Settings: VIRTUALPC | 71
Get System Settings: NOVM | 74
Get System Settings: ARCH | 75
Get System Settings: MEGABYTES | 84
Get System Settings: BEYOND | 90
)" + Report({"TEMPFILE", "ISFILE",    "FILEASFOLDER", "ISFOLDER", "FREE",      "TOTAL",
             "VERSION",  "NOVERSION", "NEWER",        "SAME",     "THANFILE",  "FOUND",
             "NOTFOUND", "OSNAME",    "SP",           "ADMIN",    "NT",        "SEVENUP",
             "EIGHTUP",  "OWNER",     "USER",         "COMPUTER", "GROUP",     "WOW64",
             "VMWARE",   "VIRTUALPC", "NOVM",         "ARCH",     "MEGABYTES", "BEYOND"});
    // Builds query.exe, whose name must match the pinned per-program key.
    ASSERT_TRUE(BuildSetup(source, dir / "query.exe"));
    RunResult run = RunWine(dir / "query.exe", {"/s"}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A name missing from the report reads back as "" through the map's operator[].
    std::map<std::string, std::string> got = ReadReport(dir / "report.txt");

    const std::string tree = scratch + "tree\\";
    // FOUND lists s\b.txt, then the folder s itself, then a.txt, joined by '|'. USER and COMPUTER
    // come from the prefix's own environment, so the test does not depend on the host's names.
    const std::map<std::string, std::string> expected = {
        {"ISFILE", "TRUE"},
        {"FILEASFOLDER", "FALSE"},
        {"ISFOLDER", "TRUE"},
        {"VERSION", "1.2.3.4"},
        {"NOVERSION", "0.0.0.0"},
        {"NEWER", "TRUE"},
        {"SAME", "FALSE"},
        {"THANFILE", "TRUE"},
        {"FOUND", tree + "s\\b.txt|" + tree + "s|" + tree + "a.txt"},
        {"NOTFOUND", ""},
        {"OSNAME", "XP"},
        {"SP", "3"},
        {"ADMIN", "TRUE"},
        {"NT", "TRUE"},
        {"SEVENUP", "FALSE"},
        {"EIGHTUP", "FALSE"},
        {"GROUP", "ADMIN"},
        {"WOW64", "TRUE"},
        {"VMWARE", "FALSE"},
        {"VIRTUALPC", "FALSE"},
        {"NOVM", "TRUE"},
        {"ARCH", "AMD64"},
        {"BEYOND", ""},
        {"USER", WineEcho("%USERNAME%")},
        {"COMPUTER", WineEcho("%COMPUTERNAME%")},
    };
    // got[name] inserts "" for a missing name, so names expected to be empty (NOTFOUND, BEYOND)
    // also pass when absent.
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name;

    // The registered owner as the prefix's registry holds it (32-bit view).
    RunResult owner = RunHost(std::string(QV_WINE) +
                              " reg query 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion' "
                              "/v RegisteredOwner /reg:32");
    // The owner is checked only when one was reported; a non-empty owner must appear in the 32-bit
    // registry view's output.
    if (!got["OWNER"].empty()) {
        EXPECT_NE(owner.output.find(got["OWNER"]), std::string::npos) << owner.output;
    }

    // The disk of drive C: and the memory, as Linux sees them.
    const fs::space_info space = fs::space(WinePrefix() / "drive_c");
    // TOTAL must equal the host's capacity to the byte. FREE may drift while files are written, so
    // it is allowed a 256 MiB margin.
    EXPECT_EQ(got["TOTAL"], std::to_string(space.capacity));
    EXPECT_NEAR(std::stod(got["FREE"]), double(space.available), 256.0 * 1024 * 1024);
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kilobytes = 0;
    // The first line of /proc/meminfo is "MemTotal: N kB"; ">>" reads "MemTotal:" into key and N
    // into kilobytes.
    meminfo >> key >> kilobytes;
    // Kilobytes are divided by 1024 and compared within one. For example, 16384000 kB gives 16000
    // MB.
    EXPECT_NEAR(std::stod(got["MEGABYTES"]), kilobytes / 1024, 1.0);

    // A new empty file in the user's temporary folder.
    const std::string temp = got["TEMPFILE"];
    const size_t slash = temp.find_last_of('\\');
    ASSERT_NE(slash, std::string::npos) << temp;
    // Only the file name is kept, and it is looked up in the host-side temporary folder of the
    // Wine user.
    const fs::path made = WineTempDir() / temp.substr(slash + 1);
    EXPECT_EQ(temp.substr(slash + 1, 3), "vro");
    ASSERT_TRUE(fs::exists(made)) << temp;
    EXPECT_EQ(fs::file_size(made), 0u);
    // The temporary file is removed so it does not remain in the prefix.
    fs::remove(made);
}

TEST_F(QueryCommandsTest, DeleteLeavesLinkTargetsAndRefusesAnUnsetRoot) {
    // Tree files a.tmp, keep.txt and s\b.tmp are the delete's targets; elsewhere\precious.tmp and
    // elsewhere\inner\deep.tmp lie outside the tree, reached only through the link.
    fs::create_directories(dir / "tree" / "s");
    fs::create_directories(dir / "elsewhere" / "inner");
    std::ofstream(dir / "tree" / "a.tmp") << "a";
    std::ofstream(dir / "tree" / "keep.txt") << "k";
    std::ofstream(dir / "tree" / "s" / "b.tmp") << "b";
    std::ofstream(dir / "elsewhere" / "precious.tmp") << "p";
    std::ofstream(dir / "elsewhere" / "inner" / "deep.tmp") << "d";
    // Wine 8 cannot make junctions (mklink /j fails); it lists a Unix link to a
    // folder as a folder that is a reparse point, as Windows lists a junction.
    fs::create_directory_symlink(dir / "elsewhere", dir / "tree" / "link");
    // An unset root would start from the engine's current folder: its own.
    std::ofstream(dir / "bystander.tmp") << "b";
    const std::string scratch = WinPath(dir.path()) + "\\";
    // The search runs before any delete, so found.txt shows what the walk saw. Two deletes follow:
    // one on an undefined variable and one on a variable set to empty, whose pattern becomes a
    // bare "*.tmp".
    const std::string source = kHeader + "Set Variable: DIR | " + scratch + R"(
Find All Files: $DIR$tree\*.tmp | TRUE | TRUE | FOUND
Write to Text File: $DIR$found.txt | $FOUND$ | FALSE
Delete Files Recursive: $DIR$tree\*.tmp
Delete Files Recursive: $NOT_SET_ANYWHERE$\*.tmp
Set Variable: EMPTY |
Delete Files Recursive: $EMPTY$*.tmp
)";
    ASSERT_TRUE(BuildSetup(source, dir / "delete.exe"));
    const fs::path log = dir / "setup.log";
    // The log is needed to count the refusals at the end.
    RunResult run = RunWine(dir / "delete.exe", {"/s", "/l=" + WinPath(log)}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string found = ReadFile(dir / "found.txt");
    // The link is listed but nothing beneath it, so the search does not descend into the reparse
    // point.
    EXPECT_EQ(found.find("precious"), std::string::npos) << found;
    EXPECT_EQ(found.find("deep"), std::string::npos) << found;
    EXPECT_NE(found.find("link"), std::string::npos) << found;
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "precious.tmp"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "inner" / "deep.tmp"));
    EXPECT_FALSE(fs::exists(dir / "tree" / "a.tmp"));
    // s must be gone along with its only file, b.tmp.
    EXPECT_FALSE(fs::exists(dir / "tree" / "s"));
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere"));
    EXPECT_TRUE(fs::exists(dir / "tree" / "keep.txt"));
    // bystander.tmp survives only if neither unset-root delete started from the engine's folder.
    EXPECT_TRUE(fs::exists(dir / "bystander.tmp"));
    int refusals = 0;
    for (const std::string& line : LogLines(log))
        if (line.find("Delete Files Recursive: refused the path") != std::string::npos) ++refusals;
    // Two refusals are expected, one for the undefined variable and one for the empty one.
    EXPECT_EQ(refusals, 2);
}

}  // namespace
}  // namespace qv::e2e
