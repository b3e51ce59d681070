// Writes a script image: the inverse of LoadScriptImage.
#pragma once

#include <stdexcept>
#include <string>

#include "ScriptImage.h"

namespace qv {

// Throws std::invalid_argument when a value cannot be stored: a line break in
// any value, a line of exactly "$" outside the parameter blocks, or per-command
// sections of different lengths.
std::string WriteScriptImage(const TScriptImage& image);

}  // namespace qv
