/*
 * Changes one privilege at a time in an access token, and reads a token's integrity level from its
 * mandatory label.
 */
#include "Privileges.h"

#include <vector>

namespace qv::win {

namespace {

bool AdjustPrivilege(HANDLE token, const char* name, DWORD attributes) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = attributes;
    // The name becomes the LUID the token uses; an unknown name fails here.
    if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

}  // namespace

bool EnableOwnPrivilege(const char* name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    // AdjustTokenPrivileges succeeds without assigning a privilege the token lacks.
    const bool ok = AdjustPrivilege(token, name, SE_PRIVILEGE_ENABLED) &&
                    GetLastError() != ERROR_NOT_ALL_ASSIGNED;
    CloseHandle(token);
    return ok;
}

// Unlike EnableOwnPrivilege, this does not check ERROR_NOT_ALL_ASSIGNED, so a privilege the token
// lacks still counts as success.
bool RemovePrivilege(HANDLE token, const char* name) {
    return AdjustPrivilege(token, name, SE_PRIVILEGE_REMOVED);
}

DWORD IntegrityLevel(HANDLE token) {
    DWORD size = 0;
    // The first call only reports the needed size; a size too small for a label means the query
    // failed.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size < sizeof(TOKEN_MANDATORY_LABEL)) return 0;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return 0;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    PSID sid = label->Label.Sid;
    if (!sid || !IsValidSid(sid)) return 0;
    // The level is the label SID's last sub-authority; a SID with no sub-authorities gives 0.
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    return count ? *GetSidSubAuthority(sid, count - 1u) : 0;
}

}  // namespace qv::win
