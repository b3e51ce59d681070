// "Install Files" (a manifest group copied into a folder, each file with its
// registration, shared count and attributes), "Create Folder" and "Delete Files".
#include <windows.h>

#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "UndoEntryScope.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv {

using namespace native;

// Copies the record's manifest group from the data folder into the folder, one file at a time,
// then runs the per-file steps for each copied file: self-registration, the shared count and
// attributes. False stops the run and true lets it go on, so a failure that is not aborted only
// ends the group early when stopOnFailure asks for it.
bool TNativeExecutor::Perform(const TInstallFilesRecord& r) {
    const std::string folder = WithBackslash(r.folder);
    const bool stopOnFailure = r.stopOnFailure, selfRegister = r.selfRegister;
    const bool shared = r.shared, permanent = r.permanent;
    // The scope stays alive for the whole method, so every existence check, copy, registry write
    // and attribute call below runs inside it.
    TRedirectionScope redirection;
    // Zero when none of the three flags is set, which skips the attribute step; readOnly with
    // hidden gives 0x1 | 0x2 = 3.
    DWORD attributes = (r.readOnly ? FILE_ATTRIBUTE_READONLY : 0) |
                       (r.hidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                       (r.system ? FILE_ATTRIBUTE_SYSTEM : 0);
    const std::string dataDir = WithBackslash(c_.vars.GetVariable(var::DATADIR));
    const std::vector<TManifestFile> group = FindFileGroup(c_.image.NativeFileManifest, r.header);
    // Example: folder "C:\App\", target "bin" and source "x\a.dll" give "C:\App\bin\a.dll"; an
    // empty target puts the file straight into the folder.
    auto targetOf = [&](const TManifestFile& file) {
        return folder + (file.target.empty() ? "" : WithBackslash(file.target)) +
               FileNameOf(file.source);
    };
    // What the group may create goes into the write-ahead record at once.
    std::vector<std::string> targets;
    // Only entries whose source passes IsContainedRelativePath with false, and whose target passes
    // it with true, are announced.
    for (const TManifestFile& file : group)
        if (IsContainedRelativePath(file.source, false) &&
            IsContainedRelativePath(file.target, true))
            targets.push_back(targetOf(file));
    // The second argument is the same flag CopyOneFile gets below, false for permanent or shared
    // files.
    NativeLog().Intend(targets, !permanent && !shared);
    for (const TManifestFile& file : group) {
        const std::string target = targetOf(file);
        // An entry failing the containment check is skipped, unless the run is aborted or the
        // record stops on failure.
        if (!ManifestEntryContained(file)) {
            if (aborted_ || stopOnFailure) return false;
            continue;
        }
        const std::string source = dataDir + file.source;
        if (!Publish(target, 0)) return false;
        // With onlyIfAbsent, an existing target is left as it is: it is not registered, counted or
        // given attributes.
        if (r.onlyIfAbsent && win::PathExists(WidePath(target))) continue;
        // Read before the copy: a shared file that was already there but has no count starts at 2,
        // so the earlier copy keeps its reference.
        const bool existed = shared && win::PathExists(WidePath(target));
        const Outcome outcome = CopyOneFile(source, target, !permanent && !shared);
        if (outcome == Outcome::Aborted) return false;
        // Under stopOnFailure, a skipped copy fails only when no file is at the target; in every
        // case the later steps are skipped for this file.
        if (outcome == Outcome::Skipped) {
            if (stopOnFailure && !win::PathExists(WidePath(target))) return false;
            continue;
        }
        if (selfRegister) {
            const Outcome registered = SelfRegister(target, replacedAtRestart_);
            if (registered == Outcome::Aborted) return false;
            // The unregister entry is collected only when registration succeeded and the file will
            // be deleted again at undo.
            if (registered == Outcome::Done && !permanent && !shared)
                NativeLog().Collect(
                    SingleFieldEntry(undo::kUnregisterFile, target, 102400, BitnessMode()));
            StepDetail("regsvr32 " + target);
        }
        if (shared) {
            const std::string key = reg::kSharedDlls;
            const std::string item = "HKEY_LOCAL_MACHINE\\" + key + "\\" + target;
            // The lambda returns 0 or the failing registry call's code for Retry.
            const Outcome counted = Retry(item, [&]() -> DWORD {
                win::TRegistryViewScope view;
                HKEY k = nullptr;
                LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                          KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &k,
                                          nullptr);
                if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                DWORD count = 0, size = sizeof count, kind = 0;
                // A REG_DWORD count is raised by one (3 becomes 4); a missing value, or one of
                // another type, is replaced by 1, or by 2 when the file existed.
                if (RegQueryValueExA(k, target.c_str(), nullptr, &kind,
                                     reinterpret_cast<BYTE*>(&count), &size) == ERROR_SUCCESS &&
                    kind == REG_DWORD)
                    count += 1;
                else
                    count = existed ? 2 : 1;
                rc = RegSetValueExA(k, target.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&count), sizeof count);
                RegCloseKey(k);
                return static_cast<DWORD>(rc);
            });
            if (counted == Outcome::Aborted) return false;
            if (counted == Outcome::Done) {
                if (!permanent)
                    NativeLog().Collect(
                        selfRegister
                            ? SingleFieldEntry(undo::kUnshareSelfRegistering, target, 102912,
                                               BitnessMode())
                            : SingleFieldEntry(undo::kUnshareFile, target, 512, BitnessMode()));
                StepDetail("share " + target);
                Publish(item, 0);
            }
        }
        if (attributes) {
            // SetFileAttributesW sets exactly these attributes and clears the others, such as
            // archive.
            const Outcome set = Retry(target, [&]() -> DWORD {
                return SetFileAttributesW(WidePath(target).c_str(), attributes) ? 0
                                                                                : GetLastError();
            });
            // A failed attribute step that is not aborted lets the file and the group go on.
            if (set == Outcome::Aborted) return false;
            StepDetail("attributes " + target);
        }
        // The copy itself logged the file, with these steps below it.
    }
    return true;
}

bool TNativeExecutor::Perform(const TCreateFolderRecord& r) {
    std::string folder = r.folder;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (!PublishWeight(folder)) return false;
    TRedirectionScope redirection;
    std::vector<std::string> missing;
    // Deepest path first: for "C:\A\B" when only "C:\" exists, missing is {"C:\A\B", "C:\A"}.
    for (std::string f = folder; !f.empty() && !win::PathExists(WidePath(f)); f = ParentFolder(f))
        missing.push_back(f);
    // Nothing is missing, so the path exists: as a folder it needs no undo; as a file, Retry gets
    // ERROR_DIRECTORY on every attempt, and only an abort turns it into false.
    if (missing.empty()) {
        if (win::FolderExists(WidePath(folder)))
            return true;  // an existing folder: nothing to undo
        // A file in the way of the folder (or of one of its parents).
        return Retry(folder, [] { return DWORD{ERROR_DIRECTORY}; }) != Outcome::Aborted;
    }
    // The entry lists every folder this step creates, and Keep is reached only when Retry reports
    // Done.
    TUndoEntryScope undoEntry(DeleteFolderEntry(missing, BitnessMode()));
    const Outcome outcome = Retry(folder, [&]() -> DWORD {
        // Outermost first, so each parent exists before its child; ERROR_ALREADY_EXISTS is
        // accepted, so a repeat after a partial success still goes through.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (!CreateDirectoryW(WidePath(*it).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
        return 0;
    });
    // Not Done and not aborted: the run goes on without the folder and without its undo entry.
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    Detail(folder);
    return true;
}

bool TNativeExecutor::Perform(const TDeleteFilesRecord& r) {
    const std::string folder = WithBackslash(r.folder);
    const std::string pattern = folder + r.mask;
    if (!PublishWeight(pattern)) return false;
    TRedirectionScope redirection;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Folders matching the mask are left alone.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring path = WidePath(folder) + found.cFileName;
            // Clearing read-only first lets DeleteFileW remove read-only matches.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());  // errors are ignored
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    Detail(pattern);
    return true;
}

}  // namespace qv
