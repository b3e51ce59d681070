// The command types a script may use, with their parameter counts. The compiler
// writes every parameter block with the full count of its command type.
#pragma once

#include <string_view>

namespace qv {

struct CommandType {
    const char* name;
    int parameterCount;
};

// The command type of a name (exact, case-sensitive); nullptr when unknown.
const CommandType* FindCommandType(std::string_view name);

// Plug-in commands carry the plug-in's parameter text and the library path.
inline constexpr int kPluginParameterCount = 2;

}  // namespace qv
