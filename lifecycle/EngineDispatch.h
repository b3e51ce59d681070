// The engine's dispatch table: every subsystem's command handlers registered.
#pragma once

#include "DispatchTable.h"

namespace qv {

TDispatchTable MakeEngineDispatch();

}  // namespace qv
