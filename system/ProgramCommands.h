// Programs, processes, services and scheduled tasks: the commands that start
// programs and wait for them, look for and end processes and windows, query
// services and register or delete scheduled tasks. They act at once, in both
// change modes, and leave no undo entries.
#pragma once

namespace qv {

class TDispatchTable;
void RegisterProgramCommands(TDispatchTable& table);

}  // namespace qv
