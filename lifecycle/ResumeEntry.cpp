/*
 * Builds and manages the registry value that restarts the setup after a reboot. ResumeEntryName
 * derives the value name from the product code, and ResumeCommand turns a TCommandLine into the
 * command to store. On Windows, WriteResumeEntry stores that command under Run or RunOnce, and
 * DeleteResumeEntries removes it from all four root and key pairs. Writing and deleting use the
 * same derived name, so an empty name stops both.
 */
#include "ResumeEntry.h"

#include "CommandLine.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "ExternalNames.h"
#endif

namespace qv {

std::string ResumeEntryName(std::string_view productCode) {
    // For "{12345678-ABCD-...}" the name is "12345678". An empty code takes substr(0, 8) of
    // nothing and gives an empty name. A code shorter than nine characters gives fewer than eight.
    return std::string(productCode.substr(productCode.empty() ? 0 : 1, 8));
}

namespace {

void AddArgument(std::string& command, const std::string& argument) {
    command += ' ';
    if (argument.find(' ') == std::string::npos) {
        command += argument;
    } else {
        command += '"' + argument + '"';
    }
}

}  // namespace

std::string ResumeCommand(std::string_view program, const TCommandLine& cmd) {
    std::string command = "\"" + std::string(program) + "\"";
    if (cmd.silent) AddArgument(command, "/s");
    if (cmd.update) AddArgument(command, "/update");
    // The array fixes the order of the switches in the command. Each name is joined to its value
    // before quoting, so a blank in the value quotes the whole switch: "/l=C:\My Logs\a.txt"
    // becomes "\"/l=C:\My Logs\a.txt\"".
    const std::pair<const char*, const std::string*> valued[] = {{"/l=", &cmd.logPath},
                                                                  {"/g=", &cmd.policyPath},
                                                                  {"/m=", &cmd.packagePath},
                                                                  {"/p=", &cmd.installedCopy}};
    for (const auto& [name, value] : valued)
        if (!value->empty()) AddArgument(command, name + *value);
    return command;
}

#ifdef _WIN32
unsigned long WriteResumeEntry(std::string_view productCode, bool allUsers, bool once,
                               const std::string& command) {
    const std::string name = ResumeEntryName(productCode);
    // An empty name is reported as a system error code, so the caller cannot take it for success.
    if (name.empty()) return ERROR_INVALID_NAME;
    HKEY h = nullptr;
    // The key is created when absent and opened only for setting values.
    LONG error = RegCreateKeyExA(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                 once ? reg::kRunOnce : reg::kRun, 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &h, nullptr);
    if (error != ERROR_SUCCESS) return static_cast<unsigned long>(error);
    // The size counts the terminating NUL, so the stored REG_SZ string ends with it.
    error = RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>(command.size() + 1));
    // The key is closed whether or not the value was set. The result of the set is what is
    // returned.
    RegCloseKey(h);
    return static_cast<unsigned long>(error);
}

void DeleteResumeEntries(std::string_view productCode) {
    const std::string name = ResumeEntryName(productCode);
    if (name.empty()) return;
    // Every root and key pair is tried. A key that cannot be opened, because it is missing or not
    // writable, is skipped.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const char* key : {reg::kRunOnce, reg::kRun}) {
            HKEY h = nullptr;
            if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) continue;
            RegDeleteValueA(h, name.c_str());
            RegCloseKey(h);
        }
    }
}
#endif

}  // namespace qv
