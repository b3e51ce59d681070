/*
 * Compares the version GetVersionExA reports with major.minor and returns unknown when the call
 * fails.
 */
#include "WindowsVersion.h"

#include <windows.h>

namespace qv {

bool WindowsVersionAtLeast(unsigned major, unsigned minor, bool unknown) {
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&v)) return unknown;
#pragma GCC diagnostic pop
    // Example: 6.1 against 6.0 passes by the minor number, and 10.0 against 6.2 by the major
    // alone.
    return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

}  // namespace qv
