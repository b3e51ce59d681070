// Loading system libraries safely: from the system folder, by full path, never
// from the engine's own folder or the current folder.
#pragma once

#include <windows.h>

namespace qv {

// Restricts the process's library search to the system folder (where Windows
// offers it) and drops the current folder from it. Called first thing.
void HardenLibrarySearch();
// Loads a system library from the system folder by full path; nullptr on failure.
HMODULE LoadSystemLibrary(const char* fileName);
// Registers the common control classes (ICC_* flags) through comctl32.dll from the
// system folder, bound at run time; false when it cannot.
bool InitCommonControlsFromSystem(DWORD classes);

}  // namespace qv
