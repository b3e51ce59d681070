// Asks Windows to restart.
#pragma once

namespace qv::win {

// Enables the shutdown privilege and asks for a restart; Windows restarts once
// the running programs have ended. The system's error code when it refuses, 0
// when the restart is on its way.
unsigned long RequestWindowsRestart();

}  // namespace qv::win
