// The system helpers that the undo pass, the write-ahead record and the
// registration share beyond those of NativeFiles.h: files in use, registry
// roots by handle value, keys that do not exist yet, values as they stand.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NativeFiles.h"

namespace qv {
class ScriptVariables;
}

namespace qv::native {

// The dialog window (WINDOWHANDLE) that owns the engine's questions; null when
// no dialog is up.
HWND DialogWindow(const ScriptVariables& vars);

// In use: it exists and cannot be opened for exclusive reading and writing.
bool InUse(const std::string& path);

// The predefined roots by their handle value (HKEY_CLASSES_ROOT ... HKEY_USERS),
// as the undo entries keep them; nullptr for any other value.
HKEY RootFromHandleValue(const std::string& text);
const char* RootName(HKEY root);
// The roots of the registry commands by their digit: "0" HKEY_CLASSES_ROOT, "1"
// HKEY_CURRENT_USER, "2" HKEY_LOCAL_MACHINE, "3" HKEY_USERS, "4" HKEY_CURRENT_CONFIG;
// nullptr for any other text.
HKEY RootOfDigit(const std::string& text);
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

// A value taken out of an INI comma list: its first occurrence followed by ", "
// or "," or preceded by ", " or "," goes (Rest, the list left in rest); a list
// that is the value alone (trimmed, any letter case) loses its key (WholeKey);
// otherwise the value is not in the list (Absent).
enum class TListRemoval { Rest, WholeKey, Absent };
TListRemoval RemoveFromCommaList(const std::string& list, const std::string& value,
                                 std::string& rest);
// Deletes a folder with everything in it through the engine's tree remover
// (win::DeleteFolderTree: links and junctions are removed, never entered);
// errors are ignored.
void RemoveTree(std::string folder);

}  // namespace qv::native
