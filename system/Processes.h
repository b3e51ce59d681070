// Running processes and their windows: "Terminate Program" (closes a window by
// parts of its title and class), "Check Process" and "Terminate Process" (by
// the program's file name).
#pragma once

#include <windows.h>

#include <string>

namespace qv {

class TDispatchTable;

// The number of running processes other than `skip` whose executable's file
// name is the name (A-Z case ignored); *first gets the first of them in the
// order of the system's process list.
size_t CountProcesses(const std::string& fileName, DWORD skip = 0, DWORD* first = nullptr);

// Ends the first running process of that name other than the engine itself:
// its windows are asked to close, and a process that does not end within a
// short wait is terminated. True when no process of that name is left.
bool TerminateProcessByName(const std::string& fileName);

// Asks up to ten top-level windows, one per pass, whose class name contains
// the class part and whose title contains the title part (case-sensitive; an
// empty part matches any) to close. Nothing when both parts are empty.
// Returns the windows asked.
int CloseWindowsLike(const std::string& title, const std::string& className);

void RegisterProcessCommands(TDispatchTable& table);

}  // namespace qv
