// The command types a script may use, with their parameter counts. The compiler
// writes every parameter block with the full count of its command type.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct CommandType {
    const char* name;
    int parameterCount;
    const char* parameterNames;  // short names separated by "|", one per parameter
};

// The command type of a name (exact, case-sensitive); nullptr when unknown.
const CommandType* FindCommandType(std::string_view name);

// The short parameter names of a command type, parameter 1 first.
std::vector<std::string_view> ParameterNames(const CommandType& type);

// Every command type, in catalogue order.
std::span<const CommandType> CommandTypes();

// The catalogue as a Markdown table: command, parameter count, parameter names.
std::string CommandTableMarkdown();

// Plug-in commands carry the plug-in's parameter text and the library path.
inline constexpr int kPluginParameterCount = 2;

}  // namespace qv
