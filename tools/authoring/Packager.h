// Makes a setup folder: the engine stub followed by a script image, the archive
// library beside it and the resource archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv {

// The engine bytes up to the end of its last section (an image already attached
// to it is cut off), followed by the image. Throws std::runtime_error when the
// stub is not a PE image.
std::string AttachImageToStub(const std::string& stub, const std::string& image);

// Runs a program found on PATH with exactly these arguments (no shell), in the
// given folder, with standard input from /dev/null. Returns its exit code; -1
// when it could not be started or did not end normally.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder);

// The resource archive: every file below the folder, archived by 7zz; with no
// folder, an archive without entries. Replaces an existing archive.
void MakeResourceArchive(const std::filesystem::path& folder, const std::filesystem::path& archive);

}  // namespace qv
