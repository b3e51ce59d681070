// The commands "Evaluate Expression" and "Mathematics".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterEvalCommands(TDispatchTable& table);

}  // namespace qv
