// The data commands that read the system (Windows only): "Convert Path", "Get
// Environment", "Get INI File Settings", "Get XML File Settings", "Read Registry"
// and "Check Registry".
#pragma once

#include <string>
#include <string_view>

namespace qv {

class TDispatchTable;
void RegisterSystemDataCommands(TDispatchTable& table);

// The registry readers' value text, or one of the markers "NO$KEY", "NO$VALUE",
// "UNKNOWN$TYPE", "READ$ERROR". root is 0 to 4 (HKEY_CLASSES_ROOT ...
// HKEY_CURRENT_CONFIG); the view flag is taken from the 64-bit mode.
std::string CheckRegistryValue(int root, const std::string& key, const std::string& valueName);

}  // namespace qv
