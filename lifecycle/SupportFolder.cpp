#include "SupportFolder.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>
#include <winioctl.h>

#include <stdexcept>

#include "Registry.h"
#include "ShellFolder.h"
#include "TextUtil.h"

namespace qv {

namespace {

std::string WithBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path.push_back('\\');
    return path;
}

bool IsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    std::string result;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buf(size);
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
        char* text = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
            result = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

// CreateDirectory fails when the name exists, whatever it is: that is the
// atomic test that keeps a planted folder from being used.
bool CreateFolderOnly(const std::string& path, SECURITY_ATTRIBUTES* sa) {
    return CreateDirectoryA(path.c_str(), sa) != 0;
}

void CreateParents(const std::string& folder) {
    for (size_t p = folder.find('\\', 3); p != std::string::npos; p = folder.find('\\', p + 1))
        CreateDirectoryA(folder.substr(0, p).c_str(), nullptr);
}

using win::FolderExists;

std::string SpecialFolder(int csidl) {
    return win::ShellFolderPath(csidl);
}

}  // namespace

std::string RegisteredCachePath(HKEY root, const std::string& productCode) {
    return win::ReadRegistryString(
        root, "SOFTWARE\\Hollberk\\Quorvane\\Ident.Cache\\" + productCode, nullptr);
}

std::string SupportFolderSddl(const std::string& userSid) {
    // P: protected (nothing inherited from %TEMP%); OICI: files and folders below inherit.
    std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!userSid.empty()) sddl += "(A;OICI;FA;;;" + userSid + ")";
    return sddl;
}

std::string CreateSupportFolder(const std::string& tempFolder) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (IsElevated() &&
        ConvertStringSecurityDescriptorToSecurityDescriptorA(
            SupportFolderSddl(CurrentUserSid()).c_str(), SDDL_REVISION_1, &sd, nullptr))
        sa.lpSecurityDescriptor = sd;
    CreateParents(tempFolder);
    std::string created;
    for (unsigned n = 1; n < 100000 && created.empty(); ++n) {
        const std::string path = tempFolder + "vro" + std::to_string(n);
        if (CreateFolderOnly(path, sa.lpSecurityDescriptor ? &sa : nullptr)) {
            created = path + "\\";
        } else if (GetLastError() != ERROR_ALREADY_EXISTS &&
                   GetLastError() != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    if (sd) LocalFree(sd);
    if (created.empty())
        throw std::runtime_error("Cannot create a support folder in " + tempFolder);
    return created;
}

void EmptyFolder(const std::string& folder, bool recurse) {
    const std::string base = WithBackslash(folder);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((base + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = base + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!recurse) continue;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            EmptyFolder(path, true);
            RemoveDirectoryA(path.c_str());
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

std::vector<std::string> ListSubfolders(const std::string& folder, bool recurse) {
    std::vector<std::string> result;
    const std::string base = WithBackslash(folder);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((base + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return result;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == ".." || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (recurse) {
            auto inner = ListSubfolders(base + name, true);
            result.insert(result.end(), inner.begin(), inner.end());
        }
        result.push_back(base + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return result;
}

void DeleteFolderTree(const std::string& folder) {
    for (int pass = 0; pass < 3; ++pass) EmptyFolder(folder, true);
    std::string path = folder;
    if (!path.empty() && path.back() == '\\') path.pop_back();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

void SetFolderCompression(const std::string& folder, bool on) {
    HANDLE h = CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    USHORT format = on ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    DeviceIoControl(h, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                    nullptr);
    CloseHandle(h);
}

void DropEmbeddedFile(const std::string& resourceName, const std::string& path) {
    HRSRC res = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) throw std::runtime_error("The engine carries no resource " + resourceName);
    const DWORD size = SizeofResource(nullptr, res);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("Cannot write " + path);
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes, size, &written, nullptr) && written == size;
    CloseHandle(h);
    if (!ok) throw std::runtime_error("Cannot write " + path);
}

std::string CacheRoot(const CacheIdentity& id, bool allUsers) {
    if (!id.overrideCache.empty()) return WithBackslash(id.overrideCache);
    std::string path = RegisteredCachePath(HKEY_LOCAL_MACHINE, id.productCode);
    if (path.empty() || !FolderExists(path))
        path = RegisteredCachePath(HKEY_CURRENT_USER, id.productCode);
    if (!path.empty()) {
        if (path.back() == '\\') path.pop_back();
        const size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos && SameTextAscii(path.substr(cut + 1), id.revisionCode))
            return path.substr(0, cut + 1);
    }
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
    std::string base = packagePath.substr(packagePath.find_last_of("\\/:") + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    const std::string dat = CacheRoot(id, false) + id.revisionCode + "\\" + base + ".dat";
    return GetFileAttributesA(dat.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace qv
