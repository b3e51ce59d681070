// "Install Service" and "Control Service" through the service control manager.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"

namespace qv {

using namespace native;

namespace {

// Closes a service control manager handle when it goes.
struct TServiceHandle {
    SC_HANDLE handle = nullptr;
    ~TServiceHandle() {
        if (handle) CloseServiceHandle(handle);
    }
};

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error ? error : fallback;
}

// The dependencies of the record (a comma list; "+" marks a load order group,
// which the service manager reads the same way) as a double-NUL-terminated list.
std::string DependencyList(const std::string& field) {
    std::string list;
    for (const std::string& item : SplitCommaText(field)) {
        if (item.empty()) continue;
        list.append(item);
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

// Start arguments: blank-separated words, a double-quoted word may hold blanks.
std::vector<std::string> StartArguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// Polls every second while the service is starting or stopping.
void WaitWhilePending(SC_HANDLE service, const std::atomic<bool>& terminate) {
    SERVICE_STATUS status;
    while (!terminate.load() && QueryServiceStatus(service, &status) &&
           (status.dwCurrentState == SERVICE_START_PENDING ||
            status.dwCurrentState == SERVICE_STOP_PENDING))
        Sleep(1000);
}

// The program path the service manager holds for the service, empty when it
// cannot be read.
std::string ServiceBinary(SC_HANDLE service) {
    DWORD needed = 0;
    QueryServiceConfigA(service, nullptr, 0, &needed);
    if (needed == 0) return std::string();
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service, config, needed, &needed) || !config->lpBinaryPathName)
        return std::string();
    return config->lpBinaryPathName;
}

}  // namespace

bool TNativeExecutor::Perform(const TInstallServiceRecord& r) {
    const std::string &name = r.name, &display = r.displayName, &description = r.description;
    const std::string &account = r.account, &password = r.password, &arguments = r.arguments;
    const std::string item = name + ", " + display + ", " + description;
    std::vector<TPlacedFile> placed;
    const bool copied = CopyGroup(r.header, r.folder, true, true, placed);
    if (!copied) return false;
    if (!Publish(item, 0)) return false;
    std::string binary = "\"";
    binary += WithBackslash(r.folder);
    const std::vector<TManifestFile> group = FindFileGroup(c_.image.NativeFileManifest, r.header);
    if (!group.empty()) binary += FileNameOf(group.back().source);
    binary += "\"";
    if (!arguments.empty()) binary += " " + arguments;
    const DWORD type =
        (r.processType == "0" ? SERVICE_WIN32_OWN_PROCESS : SERVICE_WIN32_SHARE_PROCESS) |
        (r.interactive ? SERVICE_INTERACTIVE_PROCESS : 0);
    const DWORD start = r.startType == "0"   ? SERVICE_AUTO_START
                        : r.startType == "1" ? SERVICE_DEMAND_START
                                             : SERVICE_DISABLED;
    const DWORD errorControl = r.errorControl == "0"   ? SERVICE_ERROR_IGNORE
                               : r.errorControl == "1" ? SERVICE_ERROR_NORMAL
                                                       : SERVICE_ERROR_SEVERE;
    const std::string dependencies = DependencyList(r.dependencies);
    TUndoEntryScope undoEntry(SingleFieldEntry(undo::kDeleteService, name, 5120, BitnessMode()));
    const char* const accountName = account.empty() ? nullptr : account.c_str();
    const char* const accountPassword = account.empty() || password.empty() ? nullptr : password.c_str();
    bool existed = false;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        TServiceHandle manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)};
        if (!manager.handle) return LastErrorOr(ERROR_ACCESS_DENIED);
        TServiceHandle service{CreateServiceA(manager.handle, name.c_str(), display.c_str(),
                                              SERVICE_ALL_ACCESS, type, start, errorControl,
                                              binary.c_str(), nullptr, nullptr, dependencies.c_str(),
                                              accountName, accountPassword)};
        if (service.handle) return 0;
        if (GetLastError() != ERROR_SERVICE_EXISTS) return LastErrorOr(ERROR_SERVICE_DOES_NOT_EXIST);
        // A repair or a modify meets the product's own service: the one whose
        // program is this record's. It takes the record's settings; the install
        // that created it logged its removal. A service of another program
        // under the same name stays an error.
        service.handle = OpenServiceA(manager.handle, name.c_str(),
                                      SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG);
        if (!service.handle) return ERROR_SERVICE_EXISTS;
        if (!SameTextAscii(ServiceBinary(service.handle), binary)) return ERROR_SERVICE_EXISTS;
        if (!ChangeServiceConfigA(service.handle, type, start, errorControl, binary.c_str(),
                                  nullptr, nullptr, dependencies.c_str(), accountName,
                                  accountPassword, display.c_str()))
            return LastErrorOr(ERROR_SERVICE_EXISTS);
        existed = true;
        return 0;
    });
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    if (existed)
        undoEntry.Drop();
    else
        undoEntry.Keep();
    if (!description.empty() && !Execute(TWriteRegistryRecord{false, "2", reg::kServices + name,
                                                              "Description", description, "STRING"},
                                         true))
        return false;
    Detail(item);
    return true;
}

bool TNativeExecutor::Perform(const TControlServiceRecord& r) {
    const std::string &name = r.name, &arguments = r.arguments, &operation = r.operation;
    const bool wait = r.wait;
    const std::string item = name + ", " + arguments;
    // A queued "Control Service" brought its weight into the range; at once it has none.
    if (!PublishWeight(item)) return false;
    // Only the rights the operation needs.
    const DWORD access = SERVICE_QUERY_STATUS | (operation == "0" ? SERVICE_START : SERVICE_STOP) |
                         (operation == "2" ? DELETE : 0);
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        TServiceHandle manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)};
        if (!manager.handle) return LastErrorOr(ERROR_ACCESS_DENIED);
        TServiceHandle service{OpenServiceA(manager.handle, name.c_str(), access)};
        if (!service.handle) return LastErrorOr(ERROR_SERVICE_DOES_NOT_EXIST);
        if (operation == "0") {
            const std::vector<std::string> words = StartArguments(arguments);
            std::vector<const char*> argv;
            for (const std::string& w : words) argv.push_back(w.c_str());
            // Starting a running service, or stopping a stopped one, leaves it
            // as the script wants it: not a failure.
            if (!StartServiceA(service.handle, static_cast<DWORD>(argv.size()),
                               argv.empty() ? nullptr : argv.data()) &&
                GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
                return LastErrorOr(ERROR_SERVICE_REQUEST_TIMEOUT);
        } else {
            SERVICE_STATUS status;
            if (!::ControlService(service.handle, SERVICE_CONTROL_STOP, &status) &&
                GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
                return LastErrorOr(ERROR_SERVICE_REQUEST_TIMEOUT);
        }
        if (wait) WaitWhilePending(service.handle, c_.terminate);
        if (operation == "2" && !DeleteService(service.handle) &&
            GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            return LastErrorOr(ERROR_ACCESS_DENIED);
        return 0;
    });
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    Detail(item);
    return true;
}

}  // namespace qv
