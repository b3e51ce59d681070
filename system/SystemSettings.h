// "Get System Settings": the machine's facts read from Windows.
#pragma once

#include <memory>

#include "SystemSettingTable.h"

namespace qv {

class TDispatchTable;

// The facts of this machine, each read when a setting first asks for it.
std::unique_ptr<TSystemFacts> MakeWindowsSystemFacts();

void RegisterSystemSettingsCommand(TDispatchTable& table);

}  // namespace qv
