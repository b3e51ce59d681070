// Facts about the running executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::win {

// Full path of the running executable.
std::wstring OwnExecutablePath();
// The process's arguments (without the program), as the shell split them.
std::vector<std::wstring> OwnArguments();
// The stub size read from the running module's own section headers in memory.
uint64_t OwnStubSize();

}  // namespace qv::win
