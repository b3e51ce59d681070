// Small file, path and error helpers shared by the native executor's action
// families (Windows only). Paths are ANSI texts as the action records carry
// them; every file call goes through the wide API so that "\\?\" forms reach
// paths longer than MAX_PATH.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "PathText.h"

namespace qv::native {

// The wide form of a path for the file API ("\\?\" for long ones).
std::wstring WidePath(std::string path);
// The folder of a path without its trailing backslash ("" for a bare name).
std::string ParentFolder(const std::string& path);
std::string FileNameOf(const std::string& path);
// The system's text for an error code, without its line break.
std::string SystemErrorText(DWORD code);
// A registry root as the signed decimal of its handle value (undo entries).
int32_t RootHandleValue(HKEY root);
// True when the name ends with the extension (".EXE"), ignoring the case.
bool HasExtension(const std::string& path, const char* extension);

template <class Fn>
Fn Bound(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace qv::native
