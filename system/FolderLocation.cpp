/*
 * Maps a Get Folder Location number and flag to a folder path. kFolders selects either a CSIDL for
 * the shell or one of the negative special codes, and Lookup resolves the special codes from the
 * registry, the system and Windows folders, the drive list or paths under the local application
 * data. FolderLocation bounds the number and appends a backslash. The command passes the engine's
 * bitness, so Program Files, Common Files and the system folder come from the matching view.
 */
#include "FolderLocation.h"

#include <windows.h>

#include <shlobj.h>

#include "Bitness.h"
#include "DispatchTable.h"
#include "ExternalNames.h"
#include "PathText.h"
#include "Registry.h"
#include "ShellFolder.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// These codes are negative so they cannot clash with CSIDL values, which are never negative;
// Lookup's switch handles them and sends everything else to the shell.
constexpr int kProgramFiles = -1, kCommonFiles = -2, kBootDir = -3, kCdRom = -4, kSystemFolder = -5,
              kWindowsFolder = -6, kQuickLaunch = -7, kIisRoot = -8, kImmersiveShortcuts = -9;

// Number -> {flag true, flag false}: a CSIDL, or one of the special lookups above.
constexpr int kFolders[30][2] = {
    {CSIDL_INTERNET_CACHE, CSIDL_INTERNET_CACHE},
    {CSIDL_COOKIES, CSIDL_COOKIES},
    {CSIDL_COMMON_DOCUMENTS, CSIDL_PERSONAL},
    {CSIDL_COMMON_FAVORITES, CSIDL_FAVORITES},
    {CSIDL_COMMON_MUSIC, CSIDL_MYMUSIC},
    {CSIDL_COMMON_PICTURES, CSIDL_MYPICTURES},
    {CSIDL_COMMON_VIDEO, CSIDL_MYVIDEO},
    {CSIDL_NETHOOD, CSIDL_NETHOOD},
    {CSIDL_PRINTHOOD, CSIDL_PRINTHOOD},
    {kBootDir, kBootDir},
    {kCdRom, kCdRom},
    {CSIDL_COMMON_ADMINTOOLS, CSIDL_ADMINTOOLS},
    {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
    {CSIDL_COMMON_STARTUP, CSIDL_STARTUP},
    {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
    {CSIDL_COMMON_APPDATA, CSIDL_APPDATA},
    {CSIDL_CDBURN_AREA, CSIDL_CDBURN_AREA},
    {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
    {CSIDL_FONTS, CSIDL_FONTS},
    {CSIDL_COMMON_OEM_LINKS, CSIDL_PROFILE},
    {kCommonFiles, kProgramFiles},
    {CSIDL_RECENT, CSIDL_RECENT},
    {CSIDL_SENDTO, CSIDL_SENDTO},
    {kSystemFolder, kSystemFolder},
    {CSIDL_TEMPLATES, CSIDL_TEMPLATES},
    {kWindowsFolder, kWindowsFolder},
    {kQuickLaunch, kQuickLaunch},
    {kIisRoot, kIisRoot},
    {CSIDL_LOCAL_APPDATA, CSIDL_LOCAL_APPDATA},
    {kImmersiveShortcuts, kImmersiveShortcuts},
};

std::string FirstCdRom() {
    char root[] = "A:\\";
    for (char d = 'A'; d <= 'Z'; ++d) {
        root[0] = d;
        if (GetDriveTypeA(root) == DRIVE_CDROM) return root;
    }
    return std::string();
}

std::string IisRoot() {
    std::string root =
        win::ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot");
    // The first registry value is preferred. The fallback's text is cut at its first comma, so
    // "D:\web,,5" gives "D:\web"; a value without a comma is kept whole, because find returns
    // npos.
    if (!root.empty()) return root;
    root = win::ReadRegistryString(
        HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots",
        "/");
    return root.substr(0, root.find(','));
}

std::string Lookup(int what, bool x64) {
    using reg::kCurrentVersion;
    switch (what) {
        case kProgramFiles:
            return win::ReadRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersion,
                                           reg::kProgramFilesDir, x64);
        case kCommonFiles:
            return win::ReadRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir",
                                           x64);
        case kBootDir:
            return win::ReadRegistryString(HKEY_LOCAL_MACHINE,
                                           std::string(kCurrentVersion) + "\\Setup", "BootDir");
        case kCdRom:
            return FirstCdRom();
        case kSystemFolder:
            return win::SystemFolder(x64);
        case kWindowsFolder: {
            char buf[MAX_PATH] = {};
            const UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
            // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too
            // small, so only 1..MAX_PATH-1 is a usable length.
            return n && n < MAX_PATH ? std::string(buf, n) : std::string();
        }
        case kQuickLaunch: {
            const std::string appData = win::ReadRegistryString(
                HKEY_CURRENT_USER, std::string(kCurrentVersion) + "\\Explorer\\Shell Folders",
                "AppData");
            // The path is built from the per-user AppData entry of Shell Folders. Without that
            // entry no path is made, rather than a relative one.
            if (appData.empty()) return std::string();
            return WithBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch";
        }
        case kIisRoot:
            return IisRoot();
        case kImmersiveShortcuts: {
            const std::string local = win::ShellFolderPath(CSIDL_LOCAL_APPDATA);
            const std::string folder =
                local + "\\Microsoft\\Windows\\Immersive Application Shortcuts";
            // The well-known folder is used only when it exists; otherwise the path is built from
            // the registered relative path.
            if (!local.empty() && win::FolderExists(folder)) return folder;
            // Known folder {A3918781-E5F2-4890-B3D9-A7E54332328C} (application shortcuts),
            // by its relative path under the local application data.
            const std::string relative = win::ReadRegistryString(
                HKEY_LOCAL_MACHINE,
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderDescriptions\\"
                "{A3918781-E5F2-4890-B3D9-A7E54332328C}",
                "RelativePath");
            // Both parts are needed, and either one missing gives an empty text.
            return relative.empty() || local.empty() ? std::string() : local + "\\" + relative;
        }
        default:
            // Every non-negative entry of kFolders is a CSIDL and is handed to the shell.
            return win::ShellFolderPath(what);
    }
}

void GetFolderLocation(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(1);
    // A number that does not parse becomes -1, for which FolderLocation returns an empty text.
    const auto number = ParseInt32(run.Expanded(2));
    // Any mode other than kModeWin32 counts as 64-bit.
    run.SetResult(result,
                  FolderLocation(number ? *number : -1, run.Flag(3), BitnessMode() != kModeWin32));
}

}  // namespace

std::string FolderLocation(int number, bool flag, bool x64) {
    // The bounds match the 30 rows of kFolders.
    if (number < 0 || number > 29) return std::string();
    // Column 0 is used when the flag is set. For example, number 2 looks up CSIDL_COMMON_DOCUMENTS
    // with the flag and CSIDL_PERSONAL without it; number 20 gives Common Files with the flag and
    // Program Files without.
    return WithBackslash(Lookup(kFolders[number][flag ? 0 : 1], x64));
}

void RegisterFolderLocationCommand(TDispatchTable& table) {
    table.Register("Get Folder Location", GetFolderLocation);
}

}  // namespace qv
