#include "NativeSystem.h"

#include "Bitness.h"
#include "Registry.h"
#include "SystemLibrary.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv::native {

std::wstring WidePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return win::ApiPath(win::Widen(path));
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributesW(WidePath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ParentFolder(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    const size_t slash = p.find_last_of('\\');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

bool InUse(const std::string& path) {
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

std::string SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n ? std::string(buffer, n) : "System error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

namespace {
const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};
}  // namespace

int32_t RootHandleValue(HKEY root) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(root));
}

HKEY RootFromHandleValue(const std::string& text) {
    for (HKEY root : kRoots)
        if (text == std::to_string(RootHandleValue(root))) return root;
    return nullptr;
}

const char* RootName(HKEY root) {
    for (int k = 0; k < 4; ++k)
        if (kRoots[k] == root) return kRootNames[k];
    return "";
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | win::RegistryView(), &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

std::vector<std::string> MissingKeys(HKEY root, std::string key) {
    std::vector<std::string> missing;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    while (!key.empty() && !KeyExists(root, key)) {
        missing.push_back(key);
        const size_t slash = key.find_last_of('\\');
        if (slash == std::string::npos) break;
        key.erase(slash);
    }
    return missing;
}

REGSAM ViewOf(const std::string& bitness) {
    return RegistryViewFlagFor(win::Is64BitWindows(), bitness.empty() ? kModeWin32 : bitness);
}

TRegistryValue ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
    TRegistryValue value;
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &k) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExA(k, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (RegQueryValueExA(k, name.c_str(), nullptr, &value.type,
                             reinterpret_cast<BYTE*>(value.bytes.data()), &size) == ERROR_SUCCESS) {
            value.bytes.resize(size);
            value.present = true;
        }
    }
    RegCloseKey(k);
    return value;
}

}  // namespace qv::native

#include <fusion.h>

namespace qv::native {

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((WidePath(folder) + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::string path = folder + "\\" + win::Narrow(name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(WidePath(path).c_str());
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(WidePath(folder).c_str());
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

DWORD FusionRemove(const std::string& name, const std::string& reference) {
    using CreateFn = HRESULT(WINAPI*)(IAssemblyCache**, DWORD);
    static const CreateFn create = [] {
        HMODULE m = LoadSystemLibrary("fusion.dll");
        return m ? reinterpret_cast<CreateFn>(
                       reinterpret_cast<void*>(GetProcAddress(m, "CreateAssemblyCache")))
                 : nullptr;
    }();
    if (!create) return ERROR_MOD_NOT_FOUND;
    IAssemblyCache* cache = nullptr;
    HRESULT hr = create(&cache, 0);
    if (FAILED(hr) || !cache) return static_cast<DWORD>(hr);
    // FUSION_REFCOUNT_OPAQUE_STRING_GUID
    const GUID scheme = {
        0x2ec93463, 0xb0c3, 0x45e1, {0x83, 0x64, 0x32, 0x7e, 0x96, 0xae, 0xa8, 0x56}};
    const std::wstring id = win::Widen(reference), wideName = win::Widen(name);
    FUSION_INSTALL_REFERENCE ref = {};
    ref.cbSize = sizeof ref;
    ref.guidScheme = scheme;
    ref.szIdentifier = id.c_str();
    ULONG disposition = 0;
    hr = cache->UninstallAssembly(0, wideName.c_str(), &ref, &disposition);
    cache->Release();
    return SUCCEEDED(hr) ? 0 : static_cast<DWORD>(hr);
}

TAssemblyRemover g_remover = FusionRemove;

}  // namespace

DWORD RemoveFromAssemblyCache(const std::string& name, const std::string& reference) {
    return g_remover(name, reference);
}

void SetAssemblyRemover(TAssemblyRemover remover) {
    g_remover = remover ? remover : FusionRemove;
}

}  // namespace qv::native
