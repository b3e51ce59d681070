#pragma once

namespace qv {

// True when the running system is at least Windows major.minor (6.1 is
// Windows 7, 5.1 is XP); `unknown` when the system does not say.
bool WindowsVersionAtLeast(unsigned major, unsigned minor, bool unknown);

}  // namespace qv
