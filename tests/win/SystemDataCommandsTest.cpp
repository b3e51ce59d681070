// The data commands that read the system, run through the interpreter under
// Wine: INI and XML files, the registry in both views, the environment, short
// and long paths, and file-system redirection in x64 mode.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>

#include "Bitness.h"
#include "DiskSpace.h"
#include "RunFixture.h"
#include "SystemDataCommands.h"
#include "Wow64.h"

namespace qv {
namespace {

using test::Cmd;
using test::Set;

// Joins the fixture folder and the name, then turns every '/' into '\\'; for example
// "dir/fixtures" and "settings.ini" give "dir\\fixtures\\settings.ini".
std::string Fixture(const char* name) {
    std::string path = std::string(QV_WIN_FIXTURES_DIR) + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// GetTempPathA returns the length without the terminator, so the string is cut to exactly the
// path, including its trailing backslash; a failing call returns 0 and gives an empty string.
std::string TempFolder() {
    char buf[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    return std::string(buf, n);
}

// A script run whose dispatch knows the system data commands; each case builds a fresh one, so no
// variable carries over from one case to the next.
struct SystemRun : test::ScriptRunFixture {
    SystemRun() { RegisterSystemDataCommands(dispatch); }
};

// Every test starts in Win32 mode with WoW64 switching installed, and TearDown restores Win32 so
// that a test that switched to x64 does not leak into the next one.
class SystemData : public ::testing::Test {
  protected:
    void SetUp() override {
        win::InstallWow64Switching();
        SetBitnessMode("Win32");
    }
    void TearDown() override { SetBitnessMode("Win32"); }
};

// Section and key match regardless of case, quotes keep the padding inside them, and every missing
// or empty name or file yields an empty string without an error.
TEST_F(SystemData, IniValuesComeFromTheProfileReader) {
    const struct {
        const char *file, *section, *key, *expected;
    } cases[] = {
        {"settings.ini", "General", "Name", "Quorvane Test"},
        {"settings.ini", "general", "NAME", "Quorvane Test"},
        {"settings.ini", "General", "Quoted", "  padded  "},
        {"settings.ini", "General", "Empty", ""},
        {"settings.ini", "Paths", "Data", "C:\\Data\\"},
        {"settings.ini", "General", "Missing", ""},
        {"settings.ini", "Missing", "Name", ""},
        {"settings.ini", "", "Name", ""},
        {"settings.ini", "General", "", ""},
        {"missing.ini", "General", "Name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " [" + c.section + "] " + c.key);
        SystemRun f;
        // R is set to "old" first, so an empty result proves the command overwrote it rather than
        // leaving it alone.
        f.Run({Set("R", "old"),
               Cmd("Get INI File Settings", {"R", Fixture(c.file), c.section, c.key})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("R"), c.expected);
    }
}

TEST_F(SystemData, AHugeIniValueIsCutToTheBuffer) {
    const std::string path = TempFolder() + "qv-huge.ini";
    // A 100000-character value, far beyond what the command returns.
    std::ofstream(path, std::ios::binary) << "[S]\r\nK=" << std::string(100000, 'v') << "\r\n";
    SystemRun f;
    f.Run({Cmd("Get INI File Settings", {"huge", path, "S", "K"})});
    DeleteFileA(path.c_str());
    EXPECT_TRUE(f.host.errors.empty());
    // The variable named "huge" is read back as "HUGE", so names match regardless of case; only
    // the first 25999 characters come back, and the cut is not reported as an error.
    EXPECT_EQ(f.Get("HUGE"), std::string(25999, 'v'));
}

// Several matches are joined by $NEWLINE$, and element names match with case: "Server" selects
// other elements than "server", and "Config" selects none, while leading, trailing and doubled
// backslashes in the path are ignored.
TEST_F(SystemData, XmlElementPathsSelectTextsAndAttributes) {
    const struct {
        const char *path, *attribute, *expected;
    } cases[] = {
        {"config\\app\\name", "", "Quorvane Test"},
        {"config", "version", "2.1"},
        {"config\\servers\\server", "host", "gamma$NEWLINE$alpha"},
        {"config\\servers\\server", "", "three$NEWLINE$two$NEWLINE$one"},
        {"config\\servers\\server", "port", "81$NEWLINE$80"},
        {"config\\app\\notes", "", "first line$NEWLINE$second line"},
        {"config\\app\\mixed", "", "before bold after"},
        {"\\config\\\\app\\name\\", "", "Quorvane Test"},
        {"config\\servers\\Server", "host", "wrong case"},
        {"Config\\app\\name", "", ""},
        {"config\\nothing\\name", "", ""},
        {"config\\servers\\server", "missing", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " @" + c.attribute);
        SystemRun f;
        f.Run({Set("R", "old"),
               Cmd("Get XML File Settings", {"R", Fixture("settings.xml"), c.path, c.attribute})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("R"), c.expected);
    }
}

// A malformed file and a missing file both give an empty result without a run-time error; the
// malformed one must also leave a log line naming it.
TEST_F(SystemData, AFileThatIsNotXmlGivesEmptyTextAndALogLine) {
    SystemRun f;
    f.Run(
        {Set("R", "old"), Cmd("Get XML File Settings", {"R", Fixture("not-xml.xml"), "config", ""}),
         Set("M", "old"), Cmd("Get XML File Settings", {"M", Fixture("none.xml"), "config", ""})});
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_EQ(f.Get("R"), "");
    EXPECT_EQ(f.Get("M"), "");
    bool logged = false;
    for (const auto& line : f.host.log)
        logged |= line.find("not-xml.xml\" is not well-formed XML") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A test key under HKEY_CURRENT_USER, removed afterwards.
class RegistryValues : public SystemData {
  protected:
    static constexpr const char* kKey = "Software\\QuorvaneTest\\Values";
    // The base SetUp runs first so that WoW64 switching is installed before the key is opened.
    void SetUp() override {
        SystemData::SetUp();
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // The handle is closed before the tree is deleted, and deleting the parent also removes
    // anything else a test created below it.
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuorvaneTest");
        SystemData::TearDown();
    }
    // The size is in bytes and includes any terminators the type needs.
    void Put(const char* name, DWORD type, const void* data, size_t size) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data),
                                 static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

TEST_F(RegistryValues, EachTypeReadsAsTextAndMarkersTellWhatIsMissing) {
    const DWORD allOnes = 0xFFFFFFFF, seven = 7;
    const unsigned char bytes[] = {0x0a, 0xff};
    const unsigned long long qword = 1;
    Put("", REG_SZ, "default", 8);
    Put("Text", REG_SZ, "hello", 6);
    Put("Expand", REG_EXPAND_SZ, "%SystemRoot%\\x", 15);
    Put("AllOnes", REG_DWORD, &allOnes, 4);
    Put("Seven", REG_DWORD, &seven, 4);
    Put("Bytes", REG_BINARY, bytes, 2);
    Put("NoBytes", REG_BINARY, bytes, 0);
    // 16 bytes: the empty string after "two" ends the list, so "three" is never read and the
    // result is "one$NEWLINE$two".
    Put("Multi", REG_MULTI_SZ, "one\0two\0\0three\0", 16);
    Put("NoStrings", REG_MULTI_SZ, "\0", 1);
    Put("Quad", REG_QWORD, &qword, 8);
    Put("EmptyText", REG_SZ, "", 1);
    // Check Registry reports a missing key, a missing value or an unknown type with a marker,
    // while Read Registry gives an empty string; a DWORD reads as signed, so 0xFFFFFFFF becomes
    // "-1", and binary data becomes upper-case hex.
    const struct {
        const char *root, *key, *value, *checked, *read;
    } cases[] = {
        {"1", kKey, "", "default", "default"},
        {"1", kKey, "Text", "hello", "hello"},
        {"1", kKey, "Expand", "%SystemRoot%\\x", "%SystemRoot%\\x"},
        {"1", kKey, "AllOnes", "-1", "-1"},
        {"1", kKey, "Seven", "7", "7"},
        {"1", kKey, "Bytes", "0AFF", "0AFF"},
        {"1", kKey, "NoBytes", "", ""},
        {"1", kKey, "Multi", "one$NEWLINE$two", "one$NEWLINE$two"},
        {"1", kKey, "NoStrings", "", ""},
        {"1", kKey, "Quad", "UNKNOWN$TYPE", ""},
        {"1", kKey, "EmptyText", "", ""},
        {"1", kKey, "Missing", "NO$VALUE", ""},
        {"1", "Software\\QuorvaneTest\\Missing", "Text", "NO$KEY", ""},
        {"2", kKey, "Text", "NO$KEY", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.value);
        SystemRun f;
        f.Run({Cmd("Check Registry", {"C", c.root, c.key, c.value}),
               Cmd("Read Registry", {"R", c.root, c.key, c.value})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("C"), c.checked);
        EXPECT_EQ(f.Get("R"), c.read);
    }
}

// Bytes are i * 7 modulo 256: 00 07 0E 15 at the start, and at the end i = 0xFFFFE and 0xFFFFF
// give 0x6FFFF2 and 0x6FFFF9, so "F2F9".
TEST_F(RegistryValues, AMegabyteBinaryValueReadsWhole) {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Put("Big", REG_BINARY, big.data(), big.size());
    SystemRun f;
    f.Run({Cmd("Check Registry", {"C", "1", kKey, "Big"})});
    const std::string hex = f.Get("C");
    // Two hex digits per byte: 1 MiB of data gives 2 MiB of text, so nothing is cut.
    ASSERT_EQ(hex.size(), size_t(2) << 20);
    EXPECT_EQ(hex.substr(0, 8), "00070E15");
    EXPECT_EQ(hex.substr(hex.size() - 4), "F2F9");
}

// Each root outside the table raises exactly one error and stops the script, so the Set after it
// never runs and AFTER stays empty.
TEST_F(SystemData, ARootOutsideTheTableIsARunTimeError) {
    for (const char* root : {"5", "-1", "x", ""}) {
        SCOPED_TRACE(root);
        SystemRun f;
        f.Run({Cmd("Read Registry", {"R", root, "Software", ""}), Set("AFTER", "ran")});
        ASSERT_EQ(f.host.errors.size(), 1u);
        EXPECT_EQ(f.Get("AFTER"), "");
    }
}

// Values under HKEY_LOCAL_MACHINE\Software, which WoW64 keeps apart per view.
TEST_F(SystemData, TheModeChoosesTheRegistryView) {
    ASSERT_TRUE(win::Is64BitWindows()) << "the tests run in a win64 prefix";
    const char* key = "Software\\QuorvaneViewTest";
    // Distinct texts are written to the same key in each view, so the text that comes back shows
    // which view the command used.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const char* text = view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view";
        // The size includes the terminating null.
        RegSetValueExA(k, "Where", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       strlen(text) + 1);
        RegCloseKey(k);
    }
    SystemRun f;
    // In Win32 mode, root "2" (HKEY_LOCAL_MACHINE) is read through the 32-bit view.
    f.Run({Cmd("Check Registry", {"WIN32", "2", key, "Where"})});
    EXPECT_EQ(f.Get("WIN32"), "32-bit view");
    SetBitnessMode("x64");
    SystemRun g;
    g.Run({Cmd("Check Registry", {"X64", "2", key, "Where"})});
    EXPECT_EQ(g.Get("X64"), "64-bit view");
    // Afterwards the engine's view is the 32-bit one again.
    EXPECT_EQ(win::RegistryView(), win::DefaultRegistryView());
    // The default view is the 32-bit one.
    EXPECT_EQ(win::RegistryView(), static_cast<REGSAM>(KEY_WOW64_32KEY));
    // Both views hold a copy of the key, so each is deleted separately.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, view, 0);
}

TEST_F(SystemData, TheModeSwitchesFileSystemRedirection) {
    // A file only the 64-bit system folder holds: written with redirection off.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string path = std::string(windows) + "\\system32\\qv-only64.ini";
    void* old = nullptr;
    // Redirection is off only while the file is written, so it lands in the native system folder
    // and not in the 32-bit one.
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    std::ofstream(path, std::ios::binary) << "[S]\r\nK=native\r\n";
    Wow64RevertWow64FsRedirection(old);

    SystemRun f;
    f.Run({Cmd("Get INI File Settings", {"R", path, "S", "K"})});
    // In Win32 mode the path is redirected to the 32-bit system folder, where the file does not
    // exist, so the value is empty.
    EXPECT_EQ(f.Get("R"), "");
    SetBitnessMode("x64");
    SystemRun g;
    g.Run({Cmd("Get INI File Settings", {"R", path, "S", "K"}), Set("P", path),
           Cmd("Convert Path", {"P", "FALSE"})});
    // In x64 mode the engine turns redirection off and finds the native file; converting to the
    // long form leaves the path unchanged.
    EXPECT_EQ(g.Get("R"), "native");
    EXPECT_EQ(g.Get("P"), path);
    // Redirection is on again after the commands.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

    // The file is only reachable with redirection off, so it is deleted the same way it was
    // written.
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    DeleteFileA(path.c_str());
    Wow64RevertWow64FsRedirection(old);
}

// A missing variable comes back as its name between percent signs, a 30000-character value comes
// back whole, and an empty name yields the whole environment block.
TEST_F(SystemData, EnvironmentValuesAndTheWholeBlock) {
    const std::string longValue(30000, 'e');
    SetEnvironmentVariableA("QV_TEST_ENV", "some value");
    SetEnvironmentVariableA("QV_TEST_LONG", longValue.c_str());
    SystemRun f;
    f.Run({Set("N", "QV_TEST_ENV"), Cmd("Get Environment", {"$N$", "$VALUE$"}),
           Cmd("Get Environment", {"NO_SUCH_VARIABLE", "missing"}),
           Cmd("Get Environment", {"QV_TEST_LONG", "long"}), Cmd("Get Environment", {"", "ALL"})});
    EXPECT_EQ(f.Get("VALUE"), "some value");
    EXPECT_EQ(f.Get("MISSING"), "%NO_SUCH_VARIABLE%");
    EXPECT_TRUE(f.Get("LONG") == longValue) << f.Get("LONG").size();
    // Every entry of the block, joined by the marker.
    const std::string all = "$NEWLINE$" + f.Get("ALL") + "$NEWLINE$";
    EXPECT_NE(all.find("$NEWLINE$QV_TEST_ENV=some value$NEWLINE$"), std::string::npos);
    EXPECT_NE(all.find("$NEWLINE$QV_TEST_LONG=eeee"), std::string::npos);
    // Neither a null nor an empty entry may appear, so the block's separators and its final
    // terminator must all be converted or dropped.
    EXPECT_EQ(all.find('\0'), std::string::npos);
    EXPECT_EQ(all.find("$NEWLINE$$NEWLINE$"), std::string::npos);
}

TEST_F(SystemData, PathsConvertToShortAndLongForms) {
    const std::string folder = TempFolder() + "Quorvane Long Folder Name";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "\\MixedCase Document.txt";
    std::ofstream(file) << "x";
    char shortBuf[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(file.c_str(), shortBuf, MAX_PATH), 0u);
    const std::string shortPath = shortBuf;
    // If the file system gives no distinct short name, the short-form cases below would prove
    // nothing.
    ASSERT_NE(shortPath, file);

    std::string lower = file;
    // The drive prefix (the first three characters) keeps its case; everything after it is
    // lowered.
    for (size_t i = 3; i < lower.size(); ++i) lower[i] = static_cast<char>(tolower(lower[i]));
    SystemRun f;
    f.Run({Set("S", file), Set("L", shortPath), Set("C", "\"" + lower + "\""),
           Set("M", folder + "\\missing\\x.txt"), Set("MS", folder + "\\missing\\x.txt"),
           Cmd("Convert Path", {"S", "TRUE"}), Cmd("Convert Path", {"L", "FALSE"}),
           Cmd("Convert Path", {"C", ""}), Cmd("Convert Path", {"M", "FALSE"}),
           Cmd("Convert Path", {"MS", "TRUE"})});
    EXPECT_EQ(f.Get("S"), shortPath);
    EXPECT_EQ(f.Get("L"), file);
    // The quoted, lower-cased path comes back without quotes and in the file's real case.
    EXPECT_EQ(f.Get("C"), file);
    EXPECT_EQ(f.Get("M"), folder + "\\missing\\x.txt");
    // Paths that do not exist come back unchanged in both directions.
    EXPECT_EQ(f.Get("MS"), folder + "\\missing\\x.txt");
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(DiskSpace, FreeSpaceIsReadOnTheDriveOfTheTarget) {
    ULARGE_INTEGER available;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, nullptr, nullptr));
    // A folder that does not exist yet counts with its drive.
    const int64_t free = win::FreeSpaceOnDriveOf("C:\\No Such Folder\\Product\\");
    EXPECT_GT(free, 0);
    // Other programs write meanwhile: the same drive within 64 MiB.
    EXPECT_LT(std::llabs(free - static_cast<int64_t>(available.QuadPart)), int64_t(64) << 20);
    // An empty path gives -1, while a drive that does not exist gives 0.
    EXPECT_EQ(win::FreeSpaceOnDriveOf(""), -1);
    EXPECT_EQ(win::FreeSpaceOnDriveOf("Q:\\nowhere\\"), 0);
}

}  // namespace
}  // namespace qv
