// The change commands in both change modes, "Set 64 Bit Mode" aside: installer
// mode records their installer properties; native mode runs them on the native
// worker thread at once or queues them for "Apply Changes".
#pragma once

namespace qv {

class TDispatchTable;
void RegisterNativeCommands(TDispatchTable& table);

}  // namespace qv
