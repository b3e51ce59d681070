// The file copy of a manifest group for the actions that install files beside
// another change (services, ODBC drivers).
#include <windows.h>

#include "Bitness.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"

namespace qv {

using namespace native;

bool TNativeExecutor::CopyGroup(const std::string& header, const std::string& folder,
                                bool intoSubfolders, bool logDelete,
                                std::vector<TPlacedFile>& placed) {
    TRedirectionScope redirection;
    const std::string dataDir = WithBackslash(c_.vars.GetVariable("DATADIR"));
    for (const TManifestFile& file : FindFileGroup(c_.image.NativeFileManifest, header)) {
        if (!ManifestEntryContained(file)) {
            if (aborted_) return false;
            continue;
        }
        const std::string sub =
            intoSubfolders && !file.target.empty() ? WithBackslash(file.target) : std::string();
        const std::string target = WithBackslash(folder) + sub + FileNameOf(file.source);
        if (!Publish(target, 0)) return false;
        const Outcome outcome = CopyOneFile(dataDir + file.source, target, logDelete);
        if (outcome == Outcome::Aborted) return false;
        if (outcome == Outcome::Done || Exists(target)) placed.push_back({target, file.target});
    }
    return true;
}

}  // namespace qv
