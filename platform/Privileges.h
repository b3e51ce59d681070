// Privileges and integrity levels of access tokens.
#pragma once

#include <windows.h>

namespace qv::win {

// Enables the privilege (e.g. "SeDebugPrivilege") in the engine's own token;
// false when the token does not hold it or cannot be changed.
bool EnableOwnPrivilege(const char* name);

// Takes the privilege out of the token for good; true also when the token did
// not hold it, false when the token cannot be changed.
bool RemovePrivilege(HANDLE token, const char* name);

// The integrity level of the token (0x2000 medium, 0x3000 high); 0 when the
// system does not tell.
DWORD IntegrityLevel(HANDLE token);

}  // namespace qv::win
