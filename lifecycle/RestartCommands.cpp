// The restart commands write the resume entry (Resume: RunOnce, Login: Run) and
// end the run; the main program asks Windows for the restart once the run is
// saved and its support folder is gone, and tells when Windows refuses.
#include "RestartCommands.h"

#include <windows.h>

#include "CommandLine.h"
#include "DispatchTable.h"
#include "ExternalNames.h"
#include "ModuleImage.h"
#include "NativeFiles.h"
#include "ResumeEntry.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// The resume command is made from the process's own command line, which the
// script cannot change (CMDLINE it can).
void WriteEntry(TScriptRun& run, bool once) {
    std::vector<std::string> args;
    for (const std::wstring& arg : win::OwnArguments()) args.push_back(win::Narrow(arg));
    const TCommandLine cmd = ParseCommandLine(args, GetCommandLineA());
    const std::string program =
        cmd.packagePath.empty() ? win::Narrow(win::OwnExecutablePath()) : cmd.packagePath;
    const std::string command = ResumeCommand(program, cmd);
    ScriptVariables& vars = run.Vars();
    const std::string productCode = vars.GetVariable(var::PRODUCTCODE);
    const bool allUsers = TextToBool(vars.GetVariable(var::ALLUSERS));
    const std::string entry = std::string(allUsers ? "HKLM\\" : "HKCU\\") +
                              (once ? reg::kRunOnce : reg::kRun) + "\\" +
                              ResumeEntryName(productCode);
    if (const unsigned long error = WriteResumeEntry(productCode, allUsers, once, command))
        run.Host().Log("    Resume entry not written: " + entry + ": " +
                       native::SystemErrorText(error));
    else
        run.Host().Log("    Resume entry: " + entry + " = " + command);
    if (const size_t overrides = cmd.overrides.size() / 2)
        run.Host().Log("    Resume entry: " + std::to_string(overrides) +
                       " command-line override(s) not carried over the restart");
}

void RebootComputer(TScriptRun& run) {
    run.EndWithRestart();
}

void RebootAndResume(TScriptRun& run) {
    WriteEntry(run, true);
    run.EndWithRestart();
}

void RebootAndLogin(TScriptRun& run) {
    WriteEntry(run, false);
    run.EndWithRestart();
}

}  // namespace

void RegisterRestartCommands(TDispatchTable& table) {
    table.Register("Reboot Computer", RebootComputer);
    table.Register("Reboot and Resume", RebootAndResume);
    table.Register("Reboot and Login", RebootAndLogin);
}

}  // namespace qv
