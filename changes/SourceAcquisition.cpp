#include "SourceAcquisition.h"

#include <windows.h>

#include "EngineMessages.h"
#include "ExternalNames.h"
#include "FolderBrowser.h"
#include "NativeFiles.h"
#include "NativeSystem.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "WideFiles.h"

namespace qv {

namespace {
constexpr const char* kOrigin = "Native Engine Source Acquisition";
}  // namespace

bool HoldsDataFolderMarker(const std::string& folder, const std::string& productCode) {
    return !productCode.empty() &&
           win::FileExists(native::WidePath(WithBackslash(folder) + productCode));
}

bool EnsureSources(ScriptVariables& vars, const TScriptImage& image,
                   const TBrowseForFolder& browse) {
    const std::string& code = image.ProductCode;  // the image's, not an installed instance's
    if (HoldsDataFolderMarker(vars.GetVariable(var::DATADIR), code)) return true;
    if (!TextToBool(vars.GetVariable(var::MAINTENANCE)) || image.BuildKind == 2) return true;
    auto notFound = [&] {
        vars.SetVariable(var::LASTERROR, EngineMessage(kMsgSourcesNotFound), kOrigin);
        return false;
    };
    // A silent run cannot ask, and copying from a data folder that is not
    // there would only fail file by file: it stops before any change.
    if (vars.Silent()) return notFound();
    for (;;) {
        const std::optional<std::string> chosen = browse(EngineMessage(kMsgSourcesPrompt));
        if (!chosen) return notFound();
        if (chosen->empty()) continue;  // a folder outside the file system
        const std::string folder = WithBackslash(*chosen);
        for (const std::string& candidate : {folder, folder + "data\\"})
            if (HoldsDataFolderMarker(candidate, code)) {
                vars.SetVariable(var::DATADIR, candidate, kOrigin);
                return true;
            }
    }
}

TBrowseForFolder ShellFolderBrowser(const ScriptVariables& vars) {
    HWND owner = native::DialogWindow(vars);
    return [owner](const std::string& prompt) { return win::BrowseForFolder(owner, prompt); };
}

}  // namespace qv
