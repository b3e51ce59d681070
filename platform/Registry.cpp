/*
 * Reads string values from the registry, and reports whether this process runs under WoW64.
 * ReadRegistryString opens the key for query only, in the 64-bit view when asked. It sizes the
 * value with a first query and fetches it with a second.
 */
#include "Registry.h"

#include <vector>

namespace qv::win {

std::string ReadRegistryString(HKEY root, const std::string& key, const char* valueName,
                               bool view64) {
    HKEY h = nullptr;
    const REGSAM access = KEY_QUERY_VALUE | (view64 ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExA(root, key.c_str(), 0, access, &h) != ERROR_SUCCESS) return std::string();
    DWORD type = 0, size = 0;
    std::string value;
    if (RegQueryValueExA(h, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Two spare NULs end the text even when the stored value lacks its own terminator, so
        // assign below stops inside the buffer.
        std::vector<char> buf(size + 2, '\0');
        DWORD got = size;
        if (RegQueryValueExA(h, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                             &got) == ERROR_SUCCESS)
            value.assign(buf.data());  // up to the first NUL
    }
    RegCloseKey(h);
    return value;
}

bool Is64BitWindows() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace qv::win
