/*
 * Registers the program commands in the dispatch table by handing it to each group's registration:
 * program runs, runs as another account, processes and windows, service state and scheduled tasks.
 */
#include "ProgramCommands.h"

#include "Processes.h"
#include "RunProgram.h"
#include "RunProgramAs.h"
#include "ScheduledTasks.h"
#include "ServiceState.h"

namespace qv {

void RegisterProgramCommands(TDispatchTable& table) {
    RegisterRunProgramCommand(table);
    RegisterRunProgramAsCommand(table);
    RegisterProcessCommands(table);
    RegisterServiceStateCommand(table);
    RegisterScheduledTaskCommands(table);
}

}  // namespace qv
