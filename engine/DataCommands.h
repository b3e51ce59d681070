// The portable data commands: "Set Variable", the text-file commands and the
// string commands. The system readers are in system/SystemDataCommands (Windows).
#pragma once

namespace qv {

class TDispatchTable;
void RegisterDataCommands(TDispatchTable& table);

}  // namespace qv
