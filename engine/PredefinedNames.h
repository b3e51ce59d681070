// The names of the variables the engine predefines before the first command.
// The block check declares the reserved ones before its pass; the script check
// knows them all; the start-up sets them (a test holds the start-up to this list).
#pragma once

#include <span>
#include <string_view>

namespace qv {

// The names the block check declares before its first pass, in their order.
std::span<const char* const> ReservedVariableNames();
// The predefined names the reserved list lacks: the engine's settings and its
// internal progress state.
std::span<const char* const> MorePredefinedNames();
// True when the name (A-Z in any case) is on either list.
bool IsPredefinedName(std::string_view name);

}  // namespace qv
