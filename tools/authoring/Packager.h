// Makes a setup executable: the engine stub followed by a script image.
#pragma once

#include <string>

namespace qv {

// The engine bytes up to the end of its last section (an image already attached
// to it is cut off), followed by the image. Throws std::runtime_error when the
// stub is not a PE image.
std::string AttachImageToStub(const std::string& stub, const std::string& image);

}  // namespace qv
