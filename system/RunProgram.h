// "Run Program": a program (or a document, through the shell) started on the
// program worker, waited for or not, its exit code in the result variable.
#pragma once

#include <string>

namespace qv {

class TDispatchTable;

// The folder part of a program path with its trailing backslash; empty when the
// path names no folder.
std::string ProgramFolder(const std::string& program);

void RegisterRunProgramCommand(TDispatchTable& table);

}  // namespace qv
