// The change commands in both change modes, "Set 64 Bit Mode" aside: installer
// mode records their installer properties; native mode runs them on the native
// worker thread at once or queues them for "Apply Changes".
#pragma once

#include <string>

namespace qv {

class TDispatchTable;
class TScriptRun;
void RegisterNativeCommands(TDispatchTable& table);

// The rollback request of a run that a cancel ends: in native mode, what the run
// changed so far is taken back. Returns what the setup log's last line adds
// ("; the changes were rolled back", or nothing).
std::string RequestRollback(TScriptRun& run);

}  // namespace qv
