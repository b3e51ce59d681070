/*
 * Small Windows helpers for the undo pass and the registration. One tests whether a file is in use
 * by trying an exclusive open. Others map predefined registry roots to and from their handle
 * values, digits and names, find the part of a key path that does not exist yet, and read a raw
 * value in a chosen registry view. The rest remove a folder tree, take a value out of an INI comma
 * list, and turn WINDOWHANDLE into a live window. The helpers share no state; MissingKeys calls
 * KeyExists for each level of the path.
 */
#include "NativeSystem.h"

#include <algorithm>

#include "Bitness.h"
#include "ExternalNames.h"
#include "Registry.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv::native {

bool InUse(const std::string& path) {
    // Share mode 0 asks for exclusive access. If the open succeeds, nobody else holds the file.
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    // Only sharing and lock violations count as in use, so a missing file or denied access gives
    // false.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {
const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};
}  // namespace

HKEY RootFromHandleValue(const std::string& text) {
    // The text is compared with the decimal form of each root's handle value. HKEY_CURRENT_CONFIG
    // is not in kRoots, so its value also gives nullptr.
    for (HKEY root : kRoots)
        if (text == std::to_string(RootHandleValue(root))) return root;
    return nullptr;
}

HKEY RootOfDigit(const std::string& text) {
    static const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                 HKEY_USERS, HKEY_CURRENT_CONFIG};
    // Only a single character "0" to "4" indexes the table; "5", "10" and "" give nullptr.
    return text.size() == 1 && text[0] >= '0' && text[0] <= '4' ? roots[text[0] - '0'] : nullptr;
}

const char* RootName(HKEY root) {
    for (int k = 0; k < 4; ++k)
        if (kRoots[k] == root) return kRootNames[k];
    // A root outside the four, nullptr included, gives "", so an item built from it starts with a
    // backslash.
    return "";
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY k = nullptr;
    // The view comes from win::RegistryView(), the current scope, not from a parameter as in
    // ReadValue.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | win::RegistryView(), &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

std::vector<std::string> MissingKeys(HKEY root, std::string key) {
    std::vector<std::string> missing;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    // The loop climbs one level at a time. If only "A" exists, "A\B\C" gives {"A\B\C", "A\B"}. If
    // even "A" is missing, it is listed too and the loop ends at the missing slash. An empty key
    // gives an empty list.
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
    // The first query, with no buffer, only learns the size. The second fills the buffer, and the
    // bytes are resized to the size it reports. Any failure leaves present false.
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

namespace qv::native {

void RemoveTree(std::string folder) {
    // Forward slashes become backslashes before the path is widened.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    win::DeleteFolderTree(win::Widen(folder));
}

namespace {
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    // Only spaces and tabs are trimmed.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

TListRemoval RemoveFromCommaList(const std::string& list, const std::string& value,
                                 std::string& rest) {
    // The patterns are tried in this order and the first match wins, at its first position. For
    // list "a, b, c" and value "b", "b, " is found at 3 and three characters go, leaving "a, c".
    // The search is exact text, letter case included.
    for (const std::string& pattern : {value + ", ", value + ",", ", " + value, "," + value}) {
        const size_t at = list.find(pattern);
        if (at != std::string::npos) {
            rest = list;
            rest.erase(at, pattern.size());
            return TListRemoval::Rest;
        }
    }
    // Only the whole-list comparison ignores ASCII letter case.
    return SameTextAscii(Trimmed(list), value) ? TListRemoval::WholeKey : TListRemoval::Absent;
}

HWND DialogWindow(const ScriptVariables& vars) {
    const std::string text = vars.GetVariable(var::WINDOWHANDLE);
    HWND window =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
    return window && IsWindow(window) ? window : nullptr;
}

}  // namespace qv::native
