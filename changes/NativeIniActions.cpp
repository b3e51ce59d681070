// "Edit INI File": one entry of an INI file written, deleted, or added to or
// removed from the comma list it holds.
#include <windows.h>

#include <optional>

#include "Bitness.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeSystem.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"

namespace qv {

using namespace native;

// The operation code chooses the new value: "1" writes only when the entry is absent or empty, "2"
// deletes the key, "3" puts the value in front of the comma list, "4" takes it out of the list,
// and any other code writes the value.
bool TNativeExecutor::Perform(const TEditIniFileRecord& r) {
    const std::string &file = r.file, &section = r.section, &key = r.key, &value = r.value,
                      &op = r.operation;
    const std::string item = file + ": [" + section + "] " + key + "=" + value;
    if (!PublishWeight(item)) return false;
    TRedirectionScope redirection;
    char buffer[32768];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
    const std::string old = buffer;
    // An empty value counts as absent, because "" is also the default for a missing key.
    if (op == "1" && !old.empty()) return true;
    // Deletions and list removals collect no undo entry.
    const bool collect = op != "2" && op != "4";
    std::optional<std::string> next;  // nullopt: delete the key
    if (op == "2") {
        next.reset();
    } else if (op == "3") {
        // Old "b, c" and value "a" give "a, b, c".
        next = old.empty() ? value : value + ", " + old;
    } else if (op == "4") {
        std::string rest;
        const TListRemoval removal = RemoveFromCommaList(old, value, rest);
        if (removal == TListRemoval::Absent) return true;  // not in the list
        // Any other removal result leaves next empty, so the key is deleted.
        if (removal == TListRemoval::Rest) next = rest;
    } else {
        next = value;
    }
    if (!EnsureFolder(ParentFolder(file))) return false;
    TUndoEntryScope undoEntry;
    if (collect) {
        // Only "3" records the added value in the fourth field; the other codes leave it empty.
        const std::string listValue = op == "3" ? value : std::string();
        undoEntry.Collect(SingleFieldEntry(undo::kRemoveIniEntry,
                                           JoinCommaText({file, section, key, listValue}), 10240,
                                           BitnessMode()));
    }
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        // A null value makes WritePrivateProfileStringA delete the key.
        const BOOL ok = WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                                   next ? next->c_str() : nullptr, file.c_str());
        return ok ? 0 : GetLastError();
    });
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    Detail(item);
    return true;
}

}  // namespace qv
