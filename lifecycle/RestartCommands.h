// "Reboot Computer", "Reboot and Resume" and "Reboot and Login".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterRestartCommands(TDispatchTable& table);

}  // namespace qv
