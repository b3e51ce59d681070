// The environment of a program that "Run Program As" starts: lines of
// NAME=value (CR LF between them) as one block, each entry ended by NUL and the
// block by another NUL.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Empty lines and lines holding a NUL are left out (each would end the block
// early); an empty text gives an empty block (the program inherits the
// engine's environment).
std::string EnvironmentBlock(std::string_view lines);

}  // namespace qv
