// Registration of a library or program on the spot ("Register Library"): it acts
// at once in both change modes and leaves no undo entry.
#pragma once

#include <string>

namespace qv {

// Registers (or unregisters) the file with the file's folder as current folder:
// a ".TLB" type library through the system's type library registration, a
// ".EXE" run with " /regserver" (" /unregserver"), any other file through its
// DllRegisterServer (DllUnregisterServer) entry. True when that succeeded.
bool RegisterLibrary(const std::string& file, bool registering);

}  // namespace qv
