// Whole-file reads and writes for the authoring tools.
#pragma once

#include <string>

namespace qv {

// Throws std::runtime_error naming the file when it cannot be read or written.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace qv
