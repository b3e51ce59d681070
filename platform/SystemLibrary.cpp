/*
 * Keeps system libraries from being loaded from other folders. HardenLibrarySearch narrows the
 * process's search order, and LoadSystemLibrary loads by full path in the system folder.
 * InitCommonControlsFromSystem uses LoadSystemLibrary to reach InitCommonControlsEx at run time.
 */
#include "SystemLibrary.h"

#include <commctrl.h>

#include <string>

namespace qv {

void HardenLibrarySearch() {
    // An empty string removes the current folder from the search order.
    SetDllDirectoryA("");
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up at run time, so the process still starts where kernel32 lacks this function; there
    // only the call above applies.
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault) setDefault(0x00000800);  // LOAD_LIBRARY_SEARCH_SYSTEM32
}

HMODULE LoadSystemLibrary(const char* fileName) {
    char dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    // A result of MAX_PATH or more is the buffer size needed, not a path.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::string path = std::string(dir, n) + "\\" + fileName;
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool InitCommonControlsFromSystem(DWORD classes) {
    HMODULE comctl = LoadSystemLibrary("comctl32.dll");
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = comctl ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(
                             GetProcAddress(comctl, "InitCommonControlsEx")))
                       : nullptr;
    INITCOMMONCONTROLSEX icc = {sizeof icc, classes};
    return init && init(&icc);
}

}  // namespace qv
