// "Install ODBC Driver" and "Create ODBC DSN": the driver's files and its
// ODBCINST.INI entries, and data sources configured through the ODBC installer
// (odbccp32), which hands them to the driver's own setup library.
#include <windows.h>

#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"
#include "Wow64.h"

namespace qv {

using namespace native;

namespace {

constexpr WORD kAddDsn = 1, kAddSystemDsn = 4;  // ODBC_ADD_DSN, ODBC_ADD_SYS_DSN

// The usage count a new installation of the driver brings: 1 for a new driver,
// 2 for a driver there without a count, else the stored count plus 1.
DWORD NextUsageCount(const std::string& driver) {
    win::TRegistryViewScope view;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (reg::kOdbcInstallers + driver).c_str(), 0,
                      KEY_READ | win::RegistryView(), &key) != ERROR_SUCCESS)
        return 1;
    DWORD count = 0, size = sizeof count, kind = 0;
    const bool counted =
        RegQueryValueExA(key, "UsageCount", nullptr, &kind, reinterpret_cast<BYTE*>(&count),
                         &size) == ERROR_SUCCESS &&
        kind == REG_DWORD;
    RegCloseKey(key);
    return counted ? count + 1 : 2;
}

// Attribute lines "name=value", one per line ("$NEWLINE$" or a line break).
std::vector<std::string> AttributeLines(std::string text) {
    return SplitSkippingEmpty(ReplaceAllTextAscii(text, "$NEWLINE$", "\n"), "\r\n");
}

// SQLConfigDataSource of odbccp32, bound at first use from the system folder.
using ConfigDataSourceFn = BOOL(WINAPI*)(HWND, WORD, LPCSTR, LPCSTR);
ConfigDataSourceFn ConfigDataSource() {
    static const ConfigDataSourceFn fn = [] {
        HMODULE m = LoadSystemLibrary(filename::kOdbcInstaller);
        return m ? Bound<ConfigDataSourceFn>(m, "SQLConfigDataSource") : nullptr;
    }();
    return fn;
}

// The ODBC installer's own text for its last failure ("" when it has none).
std::string InstallerErrorText() {
    using InstallerErrorFn = SHORT(WINAPI*)(WORD, DWORD*, LPSTR, WORD, WORD*);
    static const InstallerErrorFn fn = [] {
        HMODULE m = LoadSystemLibrary(filename::kOdbcInstaller);
        return m ? Bound<InstallerErrorFn>(m, "SQLInstallerError") : nullptr;
    }();
    char text[512] = {};
    DWORD code = 0;
    WORD length = 0;
    if (!fn || fn(1, &code, text, sizeof text, &length) > 1) return std::string();  // no data
    return text;
}

}  // namespace

bool TNativeExecutor::Perform(const TInstallOdbcDriverRecord& r) {
    const std::string &driver = r.driver, &folder = r.folder;
    std::vector<TPlacedFile> placed;
    const bool copied = CopyGroup(r.header, folder, false, false, placed);
    if (!copied) return false;
    if (!Publish(driver, 0)) return false;
    if (placed.empty()) return true;  // nothing was copied: no driver to register
    const std::string driverFile = placed.front().target;
    const std::string setupFile = placed.front().second.empty()
                                      ? std::string()
                                      : WithBackslash(folder) + placed.front().second;
    const std::string key = reg::kOdbcInstallers + driver;
    auto write = [&](const std::string& k, const std::string& name, const std::string& data,
                     const char* type) {
        return Execute(TWriteRegistryRecord{true, "2", k, name, data, type}, true);
    };
    if (!write(key, "UsageCount", std::to_string(NextUsageCount(driver)), "INTEGER")) return false;
    for (const std::string& line : AttributeLines(r.attributes)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos &&
            !write(key, line.substr(0, eq), line.substr(eq + 1), "STRING"))
            return false;
    }
    if (!write(key, "Driver", driverFile, "STRING")) return false;
    if (!setupFile.empty() && !write(key, "Setup", setupFile, "STRING")) return false;
    if (!write(std::string(reg::kOdbcInstallers) + "ODBC Drivers", driver, "Installed", "STRING"))
        return false;
    NativeLog().Collect(SingleFieldEntry(undo::kDeleteOdbcDriver,
                                         JoinCommaText({driver, driverFile, setupFile}), 10240,
                                         BitnessMode()));
    Detail(driver);
    return true;
}

bool TNativeExecutor::Perform(const TCreateOdbcDsnRecord& r) {
    const std::string &name = r.name, &driver = r.driver;
    const bool systemWide = r.systemWide;
    if (!PublishWeight(name)) return false;
    // "DSN=name", then each attribute, NUL-separated and double-NUL-terminated.
    std::string attributes = "DSN=" + name;
    attributes.push_back('\0');
    for (const std::string& line : AttributeLines(r.attributes)) {
        attributes.append(line);
        attributes.push_back('\0');
    }
    attributes.push_back('\0');
    TUndoEntryScope undoEntry(SingleFieldEntry(
        undo::kRemoveOdbcDsn, JoinCommaText({name, driver, BoolToText(systemWide)}), 5120,
        BitnessMode()));
    std::string item = name;  // the message names the installer's own reason too
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        const ConfigDataSourceFn configure = ConfigDataSource();
        if (!configure) return ERROR_PROC_NOT_FOUND;
        if (configure(nullptr, systemWide ? kAddSystemDsn : kAddDsn, driver.c_str(),
                      attributes.c_str()))
            return 0;
        const std::string reason = InstallerErrorText();
        item = reason.empty() ? name : name + "\r" + reason;
        return ERROR_FUNCTION_FAILED;
    });
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    Detail(name);
    return true;
}

}  // namespace qv
