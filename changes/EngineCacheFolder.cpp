/*
 * Creates the engine cache folder with an access list of its own and judges whether an existing
 * path may be used. CreateEngineCacheFolder builds that list from EngineCacheSddl and the SID from
 * ProcessUserSid, and sets it on the deepest folder only. UntrustedReason reads a path's owner and
 * DACL as SDDL, either through the reader set by SetSecurityReader or from the system, and passes
 * it to SecurityFault. SecurityFault checks the owner and each access-allowed entry against the
 * accounts Trusted accepts. The reader is a single process-wide value that every call shares.
 */
#include "EngineCacheFolder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "NativeFiles.h"
#include "WideFiles.h"

namespace qv {

namespace {

// Well-known SIDs in text form, compared as plain strings against what SidText produces.
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kInstallerService =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr const char* kCreatorOwner = "S-1-3-0";

// Rights that change a file or folder, its content, its attributes or its access list.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Returns empty for a null SID or a failed conversion, so the result never equals an account SID;
// the text the system allocates is copied and then freed with LocalFree.
std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return std::string();
    std::string result = text;
    LocalFree(text);
    return result;
}

// Reads the owner and DACL only (no group or SACL) and renders them as SDDL; any failure yields
// empty, which UntrustedReason reports as unreadable. The descriptor is freed whether or not the
// conversion succeeds.
std::string SystemSecurity(const std::string& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD rc = GetNamedSecurityInfoW(
        native::WidePath(path).c_str(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
        nullptr, &sd);
    if (rc != ERROR_SUCCESS) return std::string();
    char* text = nullptr;
    std::string sddl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
        sddl = text;
        LocalFree(text);
    }
    LocalFree(sd);
    return sddl;
}

// A function-local static, so the reader exists on first use; an empty std::function tests false,
// which makes UntrustedReason fall back to SystemSecurity.
TSecurityReader& Reader() {
    static TSecurityReader reader;
    return reader;
}

// An empty userSid never matches, so when the process SID could not be read only the fixed system
// accounts pass.
bool Trusted(const std::string& sid, const std::string& userSid) {
    return sid == kSystem || sid == kAdministrators || sid == kInstallerService ||
           (!userSid.empty() && sid == userSid);
}

}  // namespace

std::string EngineCacheSddl(bool perMachine, const std::string& userSid) {
    // 0x1200a9: read, list, traverse and read attributes.
    if (perMachine) return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    // Per user, the whole list hangs on userSid; CreateEngineCacheFolder returns false before
    // getting here when it is empty.
    return "D:P(A;OICI;FA;;;" + userSid + ")";
}

std::string ProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    std::string result;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        result = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    CloseHandle(token);
    return result;
}

bool CreateEngineCacheFolder(const std::string& folder, bool perMachine,
                             std::vector<std::string>* created) {
    // Trailing backslashes are dropped so the comparison with each missing entry below matches:
    // "C:\Cache\\" becomes "C:\Cache".
    std::string path = folder;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.empty()) return false;
    // Walks upward until a path exists and collects the missing ones deepest first: for C:\A\B\C
    // with only C:\A present, missing is {C:\A\B\C, C:\A\B}.
    std::vector<std::string> missing;
    for (std::string f = path; !f.empty() && !win::PathExists(native::WidePath(f));
         f = native::ParentFolder(f))
        missing.push_back(f);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    const std::string user = ProcessUserSid();
    // Checked before anything is created, so a per-user cache with no readable SID leaves the disk
    // untouched.
    if (!perMachine && user.empty()) return false;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            EngineCacheSddl(perMachine, user).c_str(), SDDL_REVISION_1, &sa.lpSecurityDescriptor,
            nullptr))
        return false;
    // Parents first; only the cache folder itself gets the access list.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        CreateDirectoryW(native::WidePath(*it).c_str(), *it == path ? &sa : nullptr);
    // The CreateDirectoryW results are not checked; the final existence test decides, so a folder
    // that exists anyway still counts.
    LocalFree(sa.lpSecurityDescriptor);
    // Every path that was missing is reported, deepest first, whether or not its creation
    // succeeded.
    if (created) created->insert(created->end(), missing.begin(), missing.end());
    return win::FolderExists(native::WidePath(path));
}

// Stops at the first fault, checking in order: the descriptor parses, an owner exists, the owner
// is accepted, a DACL is present, then each entry. Only access-allowed entries are examined, and
// one that grants any of kWriteRights to another account fails. A NULL DACL counts as open to
// everyone.
std::string SecurityFault(const std::string& sddl, const std::string& userSid) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return "its access list cannot be read";
    std::string fault;
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner) {
        fault = "it has no owner";
    } else if (!Trusted(SidText(owner), userSid)) {
        fault = "it belongs to another account (" + SidText(owner) + ")";
    } else if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) {
        fault = "it has no access list: everybody may write to it";
    } else {
        // Putting fault.empty() in the condition ends the scan at the first offending entry.
        for (DWORD i = 0; i < dacl->AceCount && fault.empty(); ++i) {
            ACE_HEADER* header = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            const std::string sid = SidText(&ace->SidStart);
            // What the creator of a new entry gets applies to that entry only.
            if ((header->AceFlags & INHERIT_ONLY_ACE) && sid == kCreatorOwner) continue;
            if ((ace->Mask & kWriteRights) && !Trusted(sid, userSid))
                fault = "its access list lets another account write to it (" + sid + ")";
        }
    }
    LocalFree(sd);
    return fault;
}

std::string UntrustedReason(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
    // A missing path gives an empty reason before any security read is made.
    if (!win::PathExists(native::WidePath(trimmed))) return std::string();
    const std::string sddl = Reader() ? Reader()(trimmed) : SystemSecurity(trimmed);
    // A descriptor that cannot be read is rejected rather than judged.
    if (sddl.empty()) return "its owner and access list cannot be read";
    return SecurityFault(sddl, ProcessUserSid());
}

void SetSecurityReader(TSecurityReader reader) {
    // Replaces the shared reader for every later UntrustedReason call.
    Reader() = std::move(reader);
}

}  // namespace qv
