// Running a program and waiting for it to end.
#pragma once

#include <windows.h>

#include <string>

namespace qv::win {

// Runs the command line, without a console window, in the folder (the current
// one when empty) and waits for the program to end. 0 when it ended with exit
// code 0; the system's error when it could not start; ERROR_FUNCTION_FAILED when
// it ended with any other exit code.
DWORD RunAndWait(std::string commandLine, const std::string& folder);

}  // namespace qv::win
