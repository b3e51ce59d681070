// The component commands, the two feature-selection commands and
// "Set 64 Bit Mode".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterComponentCommands(TDispatchTable& table);

}  // namespace qv
