// "Install Assembly": each file of the group into the global assembly cache
// (through the AssemblyCache seam), or copied into the target folder.
#include <windows.h>

#include "AssemblyCache.h"
#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"
#include "WideFiles.h"

namespace qv {

using namespace native;

namespace {

// Joins the two 32-bit halves of the size, so high 1 and low 5 give 4294967301; a path whose
// attributes cannot be read weighs 0.
uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

// Walks the header's file group in the native manifest and either copies each file into the folder
// or installs it into the assembly cache. Returns false only on an abort; a file whose install
// does not end in Done is passed over.
bool TNativeExecutor::Perform(const TInstallAssemblyRecord& r) {
    const std::string &header = r.header, &folder = r.folder;
    const bool intoCache = r.globalCache;
    TRedirectionScope redirection;
    const std::string dataDir = WithBackslash(c_.vars.GetVariable(var::DATADIR));
    // Passed to the cache install as its refresh switch; an ASCII "TRUE" in any case turns it on.
    const bool forceRefresh =
        SameTextAscii(c_.vars.GetVariable(var::NATIVE_OVERWRITE_OLDER), "TRUE");
    for (const TManifestFile& file : FindFileGroup(c_.image.NativeFileManifest, header)) {
        // The pair's second line is the assembly's display name, not a path.
        if (!ManifestEntryContained({file.source, std::string()})) {
            if (aborted_) return false;
            continue;
        }
        const std::string source = dataDir + file.source;
        if (!intoCache) {
            const std::string target = WithBackslash(folder) + FileNameOf(file.source);
            // A copy outcome other than Aborted moves on to the next file.
            if (!Publish(target, 0)) return false;
            if (CopyOneFile(source, target, true) == Outcome::Aborted) return false;
            continue;
        }
        const std::string item = "GAC: " + FileNameOf(file.source);
        if (!Publish(item, FileSize(source))) return false;
        // The undo entry exists before the install and stays only when Keep runs, so an install
        // that is not Done leaves no removal entry.
        TUndoEntryScope undoEntry(
            SingleFieldEntry(undo::kRemoveAssembly, file.target, 102400, BitnessMode()));
        const Outcome outcome = Retry(item, [&]() -> DWORD {
            const HRESULT hr =
                AssemblyCache().Install(WidePath(source), win::Widen(c_.image.ProductCode),
                                        win::Widen(c_.image.ProductTitle), forceRefresh);
            // Retry sees 0 as success and any failed HRESULT as its error code.
            return SUCCEEDED(hr) ? 0 : static_cast<DWORD>(hr);
        });
        if (outcome == Outcome::Aborted) return false;
        if (outcome != Outcome::Done) continue;
        undoEntry.Keep();
        Detail(item);
    }
    return true;
}

}  // namespace qv
