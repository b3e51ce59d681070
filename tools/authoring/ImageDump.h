// A script image as readable text, for debugging a setup.
#pragma once

#include <string>

#include "ScriptImage.h"

namespace qv {

// The image bytes of a file: after the stub for an executable, else the whole file.
std::string ImageBytesOfFile(const std::string& bytes);
std::string DumpScriptImage(const TScriptImage& image);

}  // namespace qv
