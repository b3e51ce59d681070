/*
 * Reads the system's version information through GetVersionExA. It answers Get OS or SP Level with
 * either the OS name or the service pack number worked out by OsFacts, depending on flag 2.
 */
#include "OsLevel.h"

#include <windows.h>

#include <cstring>

#include "Bitness.h"
#include "DispatchTable.h"
#include "Wow64.h"
#include "mscriptexec.h"

namespace qv {

namespace {

void GetOsOrSpLevelCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    const std::string result = run.ResultAsWritten(1);
    const TOsFacts os = SystemOsFacts();
    run.SetResult(result, run.Flag(2) ? OsName(os) : std::to_string(os.servicePack));
}

}  // namespace

TOsFacts SystemOsFacts() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    TOsVersionInfo info;
    OSVERSIONINFOEXA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    // The extended structure is tried first. A system that rejects its size gets a second call
    // with the plain structure, and the product type then keeps its workstation default.
    info.extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v)) != 0;
    if (!info.extended) {
        v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v))) return {};
    }
#pragma GCC diagnostic pop
    info.platformId = v.dwPlatformId;
    info.major = v.dwMajorVersion;
    info.minor = v.dwMinorVersion;
    info.buildNumber = v.dwBuildNumber;
    info.servicePackText =
        std::string(v.szCSDVersion, strnlen(v.szCSDVersion, sizeof v.szCSDVersion));
    if (info.extended) info.productType = v.wProductType;
    return OsFactsFrom(info);
}

void RegisterOsLevelCommand(TDispatchTable& table) {
    table.Register("Get OS or SP Level", GetOsOrSpLevelCommand);
}

}  // namespace qv
