/*
 * Starts a command line with CreateProcessA and waits without limit for it to end. It reduces the
 * exit code to 0 or ERROR_FUNCTION_FAILED, or returns the error that kept it from starting.
 */
#include "RunAndWait.h"

namespace qv::win {

// commandLine is taken by value so that data() gives the writable buffer CreateProcessA's
// signature asks for.
DWORD RunAndWait(std::string commandLine, const std::string& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    // An exit code that cannot be read counts as a failure.
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0 ? 0 : ERROR_FUNCTION_FAILED;
}

}  // namespace qv::win
