// Makes a setup executable: the engine stub followed by a script image.
#pragma once

#include <string>

namespace qv {

// The engine bytes up to the end of its last section (an image already attached
// to it is cut off), followed by the image. Throws std::runtime_error when the
// stub is not a PE image.
std::string AttachImageToStub(const std::string& stub, const std::string& image);

// A library (vro.lib) with the bytes after its PE image replaced by the overlay
// (the engine message file). Throws std::runtime_error when it is not a PE image.
std::string AttachOverlay(const std::string& library, const std::string& overlay);

}  // namespace qv
