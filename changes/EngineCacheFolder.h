// The engine cache belongs to the account that installs: it is created with an
// access list of its own, and an existing folder or file in it is used only
// when that account (or the administrators or SYSTEM) owns it and nobody else
// may write to it. Otherwise a standard user could plant a write-ahead record
// or an install log there for an elevated setup to carry out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

// The access list of a new engine cache, in SDDL, protected (nothing inherited)
// and inherited by everything below: per machine, full control for SYSTEM and
// the administrators and reading for the users; per user, the user alone.
std::string EngineCacheSddl(bool perMachine, const std::string& userSid);

// The text form of the calling process's user SID.
std::string ProcessUserSid();

// Creates the folder and the parents it lacks; the folder itself gets the
// access list. The folders it made, deepest first, go into `created`. False
// when the folder is not there afterwards.
bool CreateEngineCacheFolder(const std::string& folder, bool perMachine,
                             std::vector<std::string>* created = nullptr);

// Why the engine must not trust an existing folder or file; empty when it may.
// Trusted owners and writers: the process's user, the administrators, SYSTEM
// and the installer service. A missing path is trusted (nothing to trust yet).
std::string UntrustedReason(const std::string& path);

// Judges a security descriptor in SDDL (owner and access list) as
// UntrustedReason does, for the user SID given.
std::string SecurityFault(const std::string& sddl, const std::string& userSid);

// The seam where the owner and access list of a path are read: the real reader
// asks the system (GetNamedSecurityInfo) and gives SDDL, or empty when the
// path is missing. Wine keeps no access lists on files and reports the user as
// every file's owner, so tests put a double here for the owner cases.
using TSecurityReader = std::function<std::string(const std::string& path)>;
// Installs a reader; an empty one restores the system's.
void SetSecurityReader(TSecurityReader reader);

}  // namespace qv
