// The 64-bit mode on Windows: the registry view flag and the switching of
// file-system redirection (WoW64). The view flag is engine state: set from the
// mode around registry work, and back to the 32-bit view afterwards.
#pragma once

#include <windows.h>

#include <string>

#include "Registry.h"  // Is64BitWindows

namespace qv::win {

// Installs the real redirection switch behind qv::TRedirectionScope.
void InstallWow64Switching();

// The flag every registry access adds to its requested access.
REGSAM RegistryView();
// The 32-bit view on a 64-bit system (512), 0 otherwise.
REGSAM DefaultRegistryView();

// The system folder, without a trailing backslash: on 64-bit Windows while the
// engine works in 32-bit mode (x64 false) the 32-bit one (SysWOW64), else the
// native one; empty when the system does not report it.
std::string SystemFolder(bool x64);

// Sets the view flag from the 64-bit mode while it lives, then back to the default.
class TRegistryViewScope {
  public:
    TRegistryViewScope();
    ~TRegistryViewScope();
    TRegistryViewScope(const TRegistryViewScope&) = delete;
    TRegistryViewScope& operator=(const TRegistryViewScope&) = delete;
};

}  // namespace qv::win
