// "Check Service": the current state of a Windows service as a word.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TDispatchTable;

// The word of a service state as the service manager numbers it (1 "STOPPED"
// ... 7 "PAUSED"); "NOTINSTALLED" for any other value.
std::string ServiceStateWord(uint32_t state);

// The state word of the service on the computer (empty: this one);
// "NOTINSTALLED" when the service or its computer cannot be opened.
std::string ServiceState(const std::string& service, const std::string& computer);

// True when the service is running, or could be started and runs now.
bool EnsureServiceRunning(const std::string& service);

void RegisterServiceStateCommand(TDispatchTable& table);

}  // namespace qv
