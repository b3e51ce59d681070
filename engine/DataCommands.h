// The data commands: "Set Variable" and the text-file commands.
#pragma once

namespace qv {

class TDispatchTable;
void RegisterDataCommands(TDispatchTable& table);

}  // namespace qv
