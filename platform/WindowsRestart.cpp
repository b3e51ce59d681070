#include "WindowsRestart.h"

#include <windows.h>

namespace qv::win {

namespace {

void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

}  // namespace

unsigned long RequestWindowsRestart() {
    // The tests' stand-in for the restart: under Wine a real one starts the
    // resumed run at once, beside the run that asked for it. With
    // QV_RESTART_STAND_IN naming a file, the request is added to it instead.
    wchar_t standIn[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"QV_RESTART_STAND_IN", standIn, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const HANDLE file = CreateFileW(standIn, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError();
        DWORD written = 0;
        WriteFile(file, "restart\r\n", 9, &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    EnableShutdownPrivilege();
    if (ExitWindowsEx(EWX_REBOOT, 0)) return 0;
    const DWORD error = GetLastError();
    return error ? error : ERROR_NOT_SUPPORTED;
}

}  // namespace qv::win
