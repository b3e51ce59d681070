// The commands that end a run: "Terminate Install" and "Terminate with Exit Code".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterTerminationCommands(TDispatchTable& table);

}  // namespace qv
