// Whole-file reads and writes for the authoring tools.
#pragma once

#include <string>

namespace qv {

// The bytes of an input file. A folder, a missing or an unreadable file is a
// ToolError that names it.
std::string ReadFileBytes(const std::string& path);

// A text input (a script source, a text form): the file's bytes without a leading
// UTF-8 byte-order mark.
std::string ReadTextFile(const std::string& path);

// Creates the folder that is to hold an output file, with its missing parents;
// a ToolError names a folder that cannot be made.
void CreateFolderOf(const std::string& path);

// Writes the whole file, replacing it; a ToolError names a file that cannot be
// written (a folder among them).
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace qv
