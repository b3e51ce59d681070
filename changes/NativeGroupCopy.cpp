// The file copy of a manifest group for the actions that install files beside
// another change (services, ODBC drivers), and the bytes of a group.
#include <windows.h>

#include <map>
#include <set>

#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv {

using namespace native;

// Copies each contained manifest entry of the group into the folder, using the entry's target
// subfolder only when intoSubfolders is set. Each target that was copied, or where a file already
// exists, is appended to placed with its manifest target. False means Publish failed or an abort
// happened.
bool TNativeExecutor::CopyGroup(const std::string& header, const std::string& folder,
                                bool intoSubfolders, bool logDelete,
                                std::vector<TPlacedFile>& placed) {
    TRedirectionScope redirection;
    const std::string dataDir = WithBackslash(c_.vars.GetVariable(var::DATADIR));
    for (const TManifestFile& file : FindFileGroup(c_.image.NativeFileManifest, header)) {
        if (!ManifestEntryContained(file)) {
            // An uncontained entry is skipped unless aborted_ is set by then.
            if (aborted_) return false;
            continue;
        }
        const std::string sub =
            intoSubfolders && !file.target.empty() ? WithBackslash(file.target) : std::string();
        const std::string target = WithBackslash(folder) + sub + FileNameOf(file.source);
        if (!Publish(target, 0)) return false;
        const Outcome outcome = CopyOneFile(dataDir + file.source, target, logDelete);
        if (outcome == Outcome::Aborted) return false;
        // A skipped copy still counts as placed when a file is at the target, so callers also get
        // files that were there before.
        if (outcome == Outcome::Done || win::PathExists(WidePath(target)))
            placed.push_back({target, file.target});
    }
    return true;
}

// Sums the sizes of the group's contained sources by listing each source folder once, instead of
// asking for each file.
uint64_t GroupFilesSize(const std::vector<std::string>& manifest, const std::string& header,
                        const std::string& dataDir) {
    // The group's sources by folder (lower case: the file system ignores the case).
    std::map<std::string, std::multiset<std::string>> byFolder;
    for (const TManifestFile& file : FindFileGroup(manifest, header)) {
        if (!IsContainedRelativePath(file.source, false)) continue;
        const std::string source = AsciiLowerCase(file.source);
        byFolder[ParentFolder(source)].insert(FileNameOf(source));
    }
    TRedirectionScope redirection;
    uint64_t total = 0;
    for (const auto& [folder, names] : byFolder) {
        WIN32_FIND_DATAW found;
        const std::string base = WithBackslash(dataDir) + (folder.empty() ? "" : folder + "\\");
        // A source folder that cannot be listed adds nothing.
        HANDLE h = FindFirstFileExW(WidePath(base + "*").c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // Because names is a multiset, a source listed twice counts twice: two entries for
            // a.dll of 10 bytes add 20.
            const size_t count = names.count(AsciiLowerCase(win::Narrow(found.cFileName)));
            total += count * ((uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow);
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    return total;
}

}  // namespace qv
