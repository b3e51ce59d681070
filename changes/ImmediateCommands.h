// The change commands that act at once in both change modes and leave no undo
// entry: "Register Library" and "Delete Registry".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterImmediateCommands(TDispatchTable& table);

}  // namespace qv
