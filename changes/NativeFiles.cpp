/*
 * Turns the ANSI paths of the action records into wide API paths, splits them into folder and
 * name, tests extensions and turns system error codes into text.
 */
#include "NativeFiles.h"

#include "TextUtil.h"
#include "WideFiles.h"

namespace qv::native {

// Forward slashes become backslashes before widening, so "C:/a/b" reaches the API as "C:\a\b".
std::wstring WidePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return win::ApiPath(win::Widen(path));
}

std::string ParentFolder(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    // Trailing backslashes go first: "C:\A\B\" gives "C:\A", and "name" gives "".
    const size_t slash = p.find_last_of('\\');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // An unknown code falls back to "System error " and the number; trailing CR, LF and spaces are
    // then removed.
    std::string text = n ? std::string(buffer, n) : "System error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

int32_t RootHandleValue(HKEY root) {
    // Only the low 32 bits are kept, so HKEY_LOCAL_MACHINE (0x80000002) becomes -2147483646.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(root));
}

bool HasExtension(const std::string& path, const char* extension) {
    const std::string ext = extension;
    return path.size() >= ext.size() && SameTextAscii(path.substr(path.size() - ext.size()), ext);
}

}  // namespace qv::native
