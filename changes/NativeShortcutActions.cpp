// "Create Shortcut" through the shell link object; "Advertised Shortcut" has
// no effect in native mode.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>

#include "Bitness.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"

namespace qv {

using namespace native;

// The link path joins the folder through WithBackslash, the name and ".lnk": folder "C:\Menu" and
// name "App" give "C:\Menu\App.lnk".
std::string ShortcutFile(const TCreateShortcutRecord& record) {
    return WithBackslash(record.folder) + record.name + ".lnk";
}

bool TNativeExecutor::Perform(const TCreateShortcutRecord& r) {
    const std::string link = ShortcutFile(r);
    // A false from PublishWeight ends the change before any folder is made or any undo entry is
    // collected.
    if (!PublishWeight(link)) return false;
    TRedirectionScope redirection;
    if (!EnsureFolder(r.folder)) return false;
    // The undo entry, a delete of the link, is collected before the link is written. It is kept
    // only once the save succeeds; otherwise the scope drops it.
    TUndoEntryScope undoEntry(SingleFieldEntry(undo::kDeleteFile, link, 1024, BitnessMode()));
    std::string failure;
    const Outcome outcome = Retry(link, [&]() -> DWORD {
        IShellLinkA* shell = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<void**>(&shell));
        if (FAILED(hr)) return ERROR_CANNOT_MAKE;
        shell->SetPath(r.target.c_str());
        shell->SetWorkingDirectory(r.workingFolder.c_str());
        shell->SetArguments(r.arguments.c_str());
        shell->SetDescription(r.description.c_str());
        // showState "1" gives maximized, "2" minimized without activation, and any other text,
        // empty included, normal.
        shell->SetShowCmd(r.showState == "1"   ? SW_SHOWMAXIMIZED
                          : r.showState == "2" ? SW_SHOWMINNOACTIVE
                                               : SW_SHOWNORMAL);
        // An empty iconFile leaves the icon alone. A non-numeric iconIndex reads as 0 through
        // atoi.
        if (!r.iconFile.empty())
            shell->SetIconLocation(r.iconFile.c_str(), std::atoi(r.iconIndex.c_str()));
        IPersistFile* file = nullptr;
        hr = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(hr)) {
            hr = file->Save(WidePath(link).c_str(), TRUE);
            file->Release();
        }
        shell->Release();
        // The setters' results are ignored: only the object's creation, QueryInterface and Save
        // decide the outcome.
        return SUCCEEDED(hr) ? 0 : ERROR_CANNOT_MAKE;
    });
    // A change that was not done keeps no undo entry. It returns false only when aborted, and true
    // otherwise so the run goes on.
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    Detail(link);
    return true;
}

// An advertised shortcut changes nothing and always succeeds.
bool TNativeExecutor::Perform(const TAdvertisedShortcutRecord&) {
    return true;
}

}  // namespace qv
