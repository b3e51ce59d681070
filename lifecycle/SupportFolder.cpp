/*
 * Manages the engine's folders. CreateSupportFolder takes the first free "vro<N>" name under the
 * temporary folder and, when the process is elevated, gives it a restricted access list.
 * ClaimSupportFolder places a lock file in it that stays open during the run.
 * RemoveAbandonedSupportFolders later deletes only those folders whose lock file it can delete.
 * CacheRoot resolves the engine cache from an override, from registrations under
 * HKEY_LOCAL_MACHINE and then HKEY_CURRENT_USER, or from shell folders; EngineCache and
 * PreferPerMachine build their paths on it.
 */
#include "SupportFolder.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>
#include <winioctl.h>

#include <stdexcept>

#include "EngineCacheFolder.h"
#include "ExternalNames.h"
#include "PathText.h"
#include "Registry.h"
#include "ShellFolder.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv {

namespace {

bool IsElevated() {
    HANDLE token = nullptr;
    // When the token cannot be opened, the process counts as not elevated and the folder gets
    // default security.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

void CreateParents(const std::wstring& folder) {
    // The search starts at index 3 to skip a drive root. "C:\Temp\A\" creates "C:\Temp" and then
    // "C:\Temp\A", and errors such as an existing folder are ignored. The last part is created
    // only when a backslash follows it.
    for (size_t p = folder.find(L'\\', 3); p != std::wstring::npos; p = folder.find(L'\\', p + 1))
        CreateDirectoryW(win::ApiPath(folder.substr(0, p)).c_str(), nullptr);
}

using win::FolderExists;

std::string SpecialFolder(int csidl) {
    return win::ShellFolderPath(csidl);
}

}  // namespace

std::string RegisteredCachePath(HKEY root, const std::string& productCode) {
    return win::ReadRegistryString(
        root, std::string(reg::kIdentCache) + productCode, nullptr);
}

// SY is LocalSystem, BA is the built-in administrators and FA is full file access. With an empty
// SID, only SYSTEM and the administrators are granted access.
std::string SupportFolderSddl(const std::string& userSid) {
    // P: protected (nothing inherited from %TEMP%); OICI: files and folders below inherit.
    std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!userSid.empty()) sddl += "(A;OICI;FA;;;" + userSid + ")";
    return sddl;
}

std::wstring CreateSupportFolder(const std::wstring& tempFolder) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A failed conversion leaves sa without a descriptor, and the folder is then created with
    // default security.
    if (IsElevated() &&
        ConvertStringSecurityDescriptorToSecurityDescriptorA(
            SupportFolderSddl(ProcessUserSid()).c_str(), SDDL_REVISION_1, &sd, nullptr))
        sa.lpSecurityDescriptor = sd;
    CreateParents(tempFolder);
    std::wstring created;
    // N runs from 1 to 99999, stopping at the first success. With vro1 and vro2 present, vro3 is
    // made. Names that exist or are denied are skipped, and any other error ends the search.
    for (unsigned n = 1; n < 100000 && created.empty(); ++n) {
        const std::wstring path = tempFolder + L"vro" + win::Widen(std::to_string(n));
        // CreateDirectory fails when the name exists, whatever it is: that is the
        // atomic test that keeps a planted folder from being used.
        if (CreateDirectoryW(win::ApiPath(path).c_str(), sa.lpSecurityDescriptor ? &sa : nullptr)) {
            created = path + L"\\";
        } else if (GetLastError() != ERROR_ALREADY_EXISTS &&
                   GetLastError() != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    if (sd) LocalFree(sd);
    if (created.empty())
        throw std::runtime_error("Cannot create a support folder in " + win::Narrow(tempFolder));
    return created;
}

namespace {

constexpr const wchar_t* kClaimFile = L"vro.lock";

bool IsSupportFolderName(const std::wstring& name) {
    // The name must be "vro" followed by at least one digit and nothing else: "vro12" matches,
    // while "vro" and "vro1a" do not.
    if (name.size() < 4 || name.compare(0, 3, L"vro") != 0) return false;
    for (size_t k = 3; k < name.size(); ++k)
        if (name[k] < L'0' || name[k] > L'9') return false;
    return true;
}

}  // namespace

// CREATE_NEW fails when the file already exists, so a folder can be claimed only once.
HANDLE ClaimSupportFolder(const std::wstring& supportFolder) {
    // Readers may share it; a delete (the next run's test) fails while it is open.
    return CreateFileW(win::ApiPath(WithBackslash(supportFolder) + kClaimFile).c_str(),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void RemoveAbandonedSupportFolders(const std::wstring& tempFolder) {
    const std::wstring base = WithBackslash(tempFolder);
    for (const win::FolderEntry& e : win::ListFolder(base)) {
        // Reparse points are skipped, so a link named vro<N> can never lead a tree delete
        // elsewhere.
        if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsSupportFolderName(e.name))
            continue;
        // The claim goes only when no run holds it; then nothing uses the folder,
        // and no new run can take its name while it exists.
        const std::wstring folder = base + e.name;
        // The delete fails while another run holds the file open or when the file is missing. Only
        // a successful delete lets the tree go.
        if (DeleteFileW(win::ApiPath(folder + L"\\" + kClaimFile).c_str()))
            DeleteFolderTree(folder);
    }
}

std::vector<std::wstring> ListSubfolders(const std::wstring& folder, bool recurse) {
    std::vector<std::wstring> result;
    const std::wstring base = WithBackslash(folder);
    for (const win::FolderEntry& e : win::ListFolder(base)) {
        if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A subfolder's own subfolders are added before the subfolder itself, so A\B is listed
        // before A. Links are listed but not entered.
        if (recurse && !(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            auto inner = ListSubfolders(base + e.name, true);
            result.insert(result.end(), inner.begin(), inner.end());
        }
        result.push_back(base + e.name);
    }
    return result;
}

void SetFolderCompression(const std::string& folder, bool on) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a handle on a directory.
    HANDLE h = CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    USHORT format = on ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    DeviceIoControl(h, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                    nullptr);
    CloseHandle(h);
}

void DropEmbeddedFile(const std::string& resourceName, const std::wstring& path) {
    HRSRC res = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) throw std::runtime_error("The engine carries no resource " + resourceName);
    // The resource is written byte for byte, with the size SizeofResource reports.
    const DWORD size = SizeofResource(nullptr, res);
    if (!win::WriteWholeFile(path, std::string_view(static_cast<const char*>(bytes), size)))
        throw std::runtime_error("Cannot write " + win::Narrow(path));
}

std::string CacheRoot(const CacheIdentity& id, bool allUsers) {
    // An override wins outright and is only given a trailing backslash.
    if (!id.overrideCache.empty()) return WithBackslash(id.overrideCache);
    // The HKEY_LOCAL_MACHINE registration is used unless it is empty or its folder is gone; then
    // the HKEY_CURRENT_USER one is read.
    std::string path = RegisteredCachePath(HKEY_LOCAL_MACHINE, id.productCode);
    if (path.empty() || !FolderExists(path))
        path = RegisteredCachePath(HKEY_CURRENT_USER, id.productCode);
    if (!path.empty()) {
        // A registered path counts only when its last part equals the revision code, ignoring
        // ASCII case. "D:\Cache\R1\" with revision "r1" gives "D:\Cache\".
        if (path.back() == '\\') path.pop_back();
        const size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos && SameTextAscii(path.substr(cut + 1), id.revisionCode))
            return path.substr(0, cut + 1);
    }
    // When no registration matches, the chain is the common or local application data folder, then
    // roaming AppData for per-user runs, then "Application Data" beside the desktop folder.
    // "C:\Users\x\Desktop" gives "C:\Users\x\Application Data".
    std::string root =
        allUsers ? SpecialFolder(CSIDL_COMMON_APPDATA) : SpecialFolder(CSIDL_LOCAL_APPDATA);
    if (root.empty() && !allUsers) root = SpecialFolder(CSIDL_APPDATA);
    if (root.empty()) {
        std::string desktop = SpecialFolder(CSIDL_DESKTOP);
        const size_t cut = desktop.find_last_of('\\');
        if (cut != std::string::npos) root = desktop.substr(0, cut + 1) + "Application Data";
    }
    return WithBackslash(root);
}

std::string EngineCache(const CacheIdentity& id, bool allUsers) {
    return CacheRoot(id, allUsers) + id.revisionCode + "\\";
}

bool PreferPerMachine(const CacheIdentity& id, const std::string& packagePath) {
    // With no separator, npos + 1 wraps to 0 and the whole path is kept. "C:\pkg\setup.msi" gives
    // "setup".
    std::string base = packagePath.substr(packagePath.find_last_of("\\/:") + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    // The per-user cache root is always checked, whatever scope the run has.
    const std::string dat =
        CacheRoot(id, false) + id.revisionCode + "\\" + base + filename::kInstanceDataExtension;
    return !win::PathExists(dat);
}

}  // namespace qv
