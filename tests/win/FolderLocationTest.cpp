// "Get Folder Location" against what the system reports for each number.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "FolderLocation.h"

namespace qv {
namespace {

// Asks the shell for the folder by CSIDL without creating it (flags 0). It returns "" when the
// call fails or yields an empty path, and otherwise appends a backslash so the result has the same
// shape as FolderLocation's.
std::string Shell(int csidl) {
    char buf[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, csidl, nullptr, 0, buf) != S_OK || !buf[0]) return "";
    return std::string(buf) + "\\";
}

// Reads a REG_SZ value. A failed read or empty data gives "". A backslash is added only when
// missing: "C:\Program Files" becomes "C:\Program Files\", while "D:\Apps\" stays as it is.
std::string Registry(HKEY root, const char* key, const char* value) {
    char buf[MAX_PATH] = {};
    DWORD size = sizeof buf;
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS ||
        !buf[0])
        return "";
    std::string s = buf;
    return s.back() == '\\' ? s : s + "\\";
}

TEST(FolderLocation, ShellFoldersByNumberAndFlag) {
    // Each row pairs a folder number with the CSIDL expected when the common flag is set and when
    // it is clear. Rows with the same CSIDL on both sides have no common/personal split. Numbers
    // 20, 23, 25 and 26 are absent here because they are checked in the next test.
    const struct {
        int number;
        int common, personal;
    } cases[] = {
        {0, CSIDL_INTERNET_CACHE, CSIDL_INTERNET_CACHE},
        {1, CSIDL_COOKIES, CSIDL_COOKIES},
        {2, CSIDL_COMMON_DOCUMENTS, CSIDL_PERSONAL},
        {3, CSIDL_COMMON_FAVORITES, CSIDL_FAVORITES},
        {4, CSIDL_COMMON_MUSIC, CSIDL_MYMUSIC},
        {5, CSIDL_COMMON_PICTURES, CSIDL_MYPICTURES},
        {6, CSIDL_COMMON_VIDEO, CSIDL_MYVIDEO},
        {7, CSIDL_NETHOOD, CSIDL_NETHOOD},
        {8, CSIDL_PRINTHOOD, CSIDL_PRINTHOOD},
        {11, CSIDL_COMMON_ADMINTOOLS, CSIDL_ADMINTOOLS},
        {12, CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
        {13, CSIDL_COMMON_STARTUP, CSIDL_STARTUP},
        {14, CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
        {15, CSIDL_COMMON_APPDATA, CSIDL_APPDATA},
        {16, CSIDL_CDBURN_AREA, CSIDL_CDBURN_AREA},
        {17, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
        {18, CSIDL_FONTS, CSIDL_FONTS},
        {19, CSIDL_COMMON_OEM_LINKS, CSIDL_PROFILE},
        {21, CSIDL_RECENT, CSIDL_RECENT},
        {22, CSIDL_SENDTO, CSIDL_SENDTO},
        {24, CSIDL_TEMPLATES, CSIDL_TEMPLATES},
        {28, CSIDL_LOCAL_APPDATA, CSIDL_LOCAL_APPDATA},
    };
    for (const auto& c : cases) {
        // The number is streamed into the message so that a failure names its row.
        EXPECT_EQ(FolderLocation(c.number, true, false), Shell(c.common)) << c.number;
        EXPECT_EQ(FolderLocation(c.number, false, false), Shell(c.personal)) << c.number;
    }
    // Most of them exist in Wine's prefix: the lookup is not simply empty.
    EXPECT_NE(FolderLocation(2, false, false), "");
    EXPECT_NE(FolderLocation(15, true, false), "");
}

TEST(FolderLocation, SystemAndRegistryFolders) {
    const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    // Program Files and Common Files come from the registry, in the 32-bit view
    // unless the engine works in 64-bit mode.
    EXPECT_EQ(FolderLocation(20, false, false),
              Registry(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"));
    EXPECT_EQ(FolderLocation(20, true, false),
              Registry(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir"));
    // The third argument selects 64-bit mode. With it clear, the 32-bit registry view gives the
    // x86 folder. These literal paths hold for a default 64-bit prefix.
    EXPECT_EQ(FolderLocation(20, false, false), "C:\\Program Files (x86)\\");
    EXPECT_EQ(FolderLocation(20, false, true), "C:\\Program Files\\");
    char buf[MAX_PATH] = {};
    GetWindowsDirectoryA(buf, MAX_PATH);
    EXPECT_EQ(FolderLocation(25, false, false), std::string(buf) + "\\");
    // A 32-bit engine on 64-bit Windows works in the 32-bit system folder.
    GetSystemWow64DirectoryA(buf, MAX_PATH);
    EXPECT_EQ(FolderLocation(23, true, false), std::string(buf) + "\\");
    // In 64-bit mode it is the native one.
    GetSystemDirectoryA(buf, MAX_PATH);
    EXPECT_EQ(FolderLocation(23, true, true), std::string(buf) + "\\");
    // The two previous checks would prove nothing about the mode flag if both directories were the
    // same, so they must differ.
    EXPECT_NE(FolderLocation(23, true, true), FolderLocation(23, true, false));
    const std::string appData = Registry(
        HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        "AppData");
    // Quick Launch is derived from the AppData shell folder under HKCU. When that value is
    // missing, the result must be empty rather than a bare suffix.
    EXPECT_EQ(FolderLocation(26, false, false),
              appData.empty() ? "" : appData + "Microsoft\\Internet Explorer\\Quick Launch\\");
    // Numbers outside the defined set, whether negative or large, give "".
    for (int undefined : {-1, 30, 1000}) EXPECT_EQ(FolderLocation(undefined, true, false), "");
}

}  // namespace
}  // namespace qv
