/*
 * Registers two script commands that end the run. The second one first sets the exit code from its
 * expanded first argument.
 */
#include "TerminationCommands.h"

#include "DispatchTable.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

void TerminateInstall(TScriptRun& run) {
    run.EndRun();
}

void TerminateWithExitCode(TScriptRun& run) {
    auto code = ParseInt32(run.Expanded(1));
    // When ParseInt32 yields no value, the exit code is 0.
    run.SetExitCode(code ? *code : 0);
    run.EndRun();
}

}  // namespace

void RegisterTerminationCommands(TDispatchTable& table) {
    table.Register("Terminate Install", TerminateInstall);
    table.Register("Terminate with Exit Code", TerminateWithExitCode);
}

}  // namespace qv
