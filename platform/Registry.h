// Reading the registry, in the 32-bit or the 64-bit view.
#pragma once

#include <windows.h>

#include <string>

namespace qv::win {

// A string value (REG_SZ or REG_EXPAND_SZ, not expanded); empty when the key or
// the value is missing or of another type. valueName nullptr: the default value.
std::string ReadRegistryString(HKEY root, const std::string& key, const char* valueName,
                               bool view64 = false);
// True on a 64-bit Windows (the 32-bit engine runs under WoW64).
bool Is64BitWindows();

}  // namespace qv::win
