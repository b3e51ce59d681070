// A script image as readable text, for debugging a setup.
#pragma once

#include <string>

#include "ScriptImage.h"

namespace qv {

// The image bytes of a file: after the stub for an executable, else the whole file.
std::string ImageBytesOfFile(const std::string& bytes);

// The script image of a setup executable or an image file. A ToolError names the
// file: "no script image" when there is none (an empty file, an executable that
// ends with its stub), the loader's message when the image is damaged.
TScriptImage ReadImageOfFile(const std::string& path);
std::string DumpScriptImage(const TScriptImage& image);

}  // namespace qv
