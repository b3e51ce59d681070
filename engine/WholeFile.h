// Whole-file reads and writes over stdio (the engine keeps iostreams, and the
// locale machinery they bring into a static build, out of its binary).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The bytes of a file from offset `from` to its end; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t from = 0);
// Creates or truncates the file and writes head then tail; false on any failure.
bool WriteWholeFile(const std::string& path, std::string_view head, std::string_view tail = {});

}  // namespace qv
