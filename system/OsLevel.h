// "Get OS or SP Level", and the operating-system facts of the query commands as
// this system reports them.
#pragma once

#include "OsFacts.h"

namespace qv {

class TDispatchTable;

// Read once per command from the system's version information.
TOsFacts SystemOsFacts();

void RegisterOsLevelCommand(TDispatchTable& table);

}  // namespace qv
