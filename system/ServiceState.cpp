/*
 * Reads the state of a Windows service through the service control manager and reports it as a
 * word, and can start a local service and wait for it to run. Each query opens the manager and
 * then the service, both held in TServiceHandle so they are closed on every return path. A failure
 * to open or query anything becomes state 0, which reads "NOTINSTALLED".
 */
#include "ServiceState.h"

#include <windows.h>

#include "DispatchTable.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// Closes a service manager handle when it goes.
struct TServiceHandle {
    SC_HANDLE h = nullptr;
    ~TServiceHandle() {
        if (h) CloseServiceHandle(h);
    }
};

// Parameter 1 is the service, 2 the computer, and 3 names the result variable.
void CheckServiceCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(3);
    run.SetResult(result, ServiceState(run.Expanded(1), run.Expanded(2)));
}

}  // namespace

std::string ServiceStateWord(uint32_t state) {
    static const char* const kWords[] = {"STOPPED",          "STARTING",      "STOPPING", "RUNNING",
                                         "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    // State 0, used below for every failure, falls outside 1 to 7 and so reads "NOTINSTALLED";
    // state 4 reads "RUNNING".
    return state >= 1 && state <= 7 ? kWords[state - 1] : "NOTINSTALLED";
}

std::string ServiceState(const std::string& service, const std::string& computer) {
    TServiceHandle manager{
        OpenSCManagerA(computer.empty() ? nullptr : computer.c_str(), nullptr, SC_MANAGER_CONNECT)};
    if (!manager.h) return ServiceStateWord(0);
    TServiceHandle handle{OpenServiceA(manager.h, service.c_str(), SERVICE_QUERY_STATUS)};
    SERVICE_STATUS status = {};
    if (!handle.h || !QueryServiceStatus(handle.h, &status)) return ServiceStateWord(0);
    return ServiceStateWord(status.dwCurrentState);
}

// Always works on this computer, since the manager is opened with a null machine name.
bool EnsureServiceRunning(const std::string& service) {
    TServiceHandle manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (!manager.h) return false;
    TServiceHandle handle{
        OpenServiceA(manager.h, service.c_str(), SERVICE_QUERY_STATUS | SERVICE_START)};
    if (!handle.h) return false;
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(handle.h, &status)) return false;
    if (status.dwCurrentState == SERVICE_RUNNING) return true;
    // A service that is already starting is not started again. A start that fails only because the
    // service came up in the meantime still goes on to the wait.
    if (status.dwCurrentState != SERVICE_START_PENDING && !StartServiceA(handle.h, 0, nullptr) &&
        GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return false;
    // Up to ten seconds for the service to come up.
    for (int i = 0; i < 100; ++i) {
        // Polls every 100 ms for at most 100 rounds. Any state other than starting or running,
        // such as stopped, ends the wait with false.
        if (!QueryServiceStatus(handle.h, &status)) return false;
        if (status.dwCurrentState == SERVICE_RUNNING) return true;
        if (status.dwCurrentState != SERVICE_START_PENDING) return false;
        Sleep(100);
    }
    return false;
}

void RegisterServiceStateCommand(TDispatchTable& table) {
    table.Register("Check Service", CheckServiceCommand);
}

}  // namespace qv
