// The engine's folders: the support folder of a run, the engine cache, and the
// helpers that create, compress, empty and list them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "WideFiles.h"

namespace qv {

// Creates "<temp>vro<N>\" for the smallest N whose name is free. The folder is
// created atomically: a name that exists (a folder or file planted in advance)
// is skipped, never entered. When the process runs elevated, only the user,
// the administrators and SYSTEM may write in it. Throws when nothing can be created.
std::wstring CreateSupportFolder(const std::wstring& tempFolder);

// A run's claim on its support folder: the file "vro.lock" in it, held open
// without delete sharing for as long as the run lasts and closed (with
// CloseHandle) before the folder goes. INVALID_HANDLE_VALUE when it cannot be
// made: the run goes on, and its folder is never taken for abandoned.
HANDLE ClaimSupportFolder(const std::wstring& supportFolder);
// Removes the support folders that killed runs left in the temporary folder:
// "vro<N>" folders (never a link or junction) whose claim file is there and held
// by no process. A folder without the claim (another program's, or that of a
// run that is just starting) stays, and so does one whose claim is held.
void RemoveAbandonedSupportFolders(const std::wstring& tempFolder);

// EmptyFolder and DeleteFolderTree: the engine's tree remover (WideFiles.h).
using win::DeleteFolderTree;
using win::EmptyFolder;
// Full paths (no trailing backslash); with recurse, a folder's own subfolders
// first (links are listed, not entered).
std::vector<std::wstring> ListSubfolders(const std::wstring& folder, bool recurse);

// NTFS compression of a folder (LZNT1 on, none off); failures are ignored.
void SetFolderCompression(const std::string& folder, bool on);
// Writes the raw bytes of an RCDATA resource of the engine to the path.
// Throws when the resource is missing or the file cannot be written.
void DropEmbeddedFile(const std::string& resourceName, const std::wstring& path);

struct CacheIdentity {
    std::string overrideCache;  // OVERRIDECACHE
    std::string productCode;    // PRODUCTCODE
    std::string revisionCode;   // REVISIONCODE (the instance folder name)
};
// The engine cache that the Ident.Cache index holds for a product under the root
// (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER); empty when none is registered.
std::string RegisteredCachePath(HKEY root, const std::string& productCode);
// The cache root, with a trailing backslash.
std::string CacheRoot(const CacheIdentity& id, bool allUsers);
std::string EngineCache(const CacheIdentity& id, bool allUsers);
// True when the per-user cache does not hold "<instance>\<package base>.dat".
bool PreferPerMachine(const CacheIdentity& id, const std::string& packagePath);

// The access list of the support folder of an elevated run, in SDDL: full
// control for SYSTEM, the administrators and the user, inherited, nobody else.
std::string SupportFolderSddl(const std::string& userSid);

}  // namespace qv
