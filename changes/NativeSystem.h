// The small system helpers that the native executor, the undo pass and the
// write-ahead record share: wide file names, files in use, registry roots by
// handle value, keys that do not exist yet, and the system's error texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::native {

// A path for the wide file API: "\\?\" makes paths longer than MAX_PATH work.
std::wstring WidePath(std::string path);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
std::string ParentFolder(const std::string& path);
// In use: it exists and cannot be opened for exclusive reading and writing.
bool InUse(const std::string& path);
std::string SystemErrorText(DWORD code);

// The predefined roots by their handle value (HKEY_CLASSES_ROOT ... HKEY_USERS),
// as the undo entries keep them; nullptr for any other value.
HKEY RootFromHandleValue(const std::string& text);
int32_t RootHandleValue(HKEY root);
const char* RootName(HKEY root);
bool KeyExists(HKEY root, const std::string& key);
// The keys on the path that do not exist yet, deepest first, up to the first existing one.
std::vector<std::string> MissingKeys(HKEY root, std::string key);

// The registry view (KEY_WOW64_*) of a 64-bit mode.
REGSAM ViewOf(const std::string& bitness);

// A registry value as it stands: absent, or its type and bytes.
struct TRegistryValue {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
};
TRegistryValue ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view);

}  // namespace qv::native

namespace qv::native {

std::string Trimmed(const std::string& text);
// Deletes a folder with everything in it; errors are ignored.
void RemoveTree(const std::string& folder);

// Removes an assembly from the global assembly cache with the reference that
// installed it (the product's GUID as an opaque string); 0 or an error code.
// Fusion is bound by name at first use; where the system has none (Wine ships
// no .NET runtime), the call fails. Tests put a double in its place.
using TAssemblyRemover = DWORD (*)(const std::string& name, const std::string& reference);
DWORD RemoveFromAssemblyCache(const std::string& name, const std::string& reference);
void SetAssemblyRemover(TAssemblyRemover remover);

}  // namespace qv::native
