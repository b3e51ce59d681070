// "Set Environment": a variable of the user's or the system's environment set,
// combined with its value or deleted, and the change announced to the windows.
#include <windows.h>

#include <cstring>

#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"
#include "Wow64.h"

namespace qv {

using namespace native;

// Sets, combines or deletes one value in the machine's (systemWide) or the user's environment key
// inside the retry loop. It returns false when the progress report sees a terminate request or the
// run is aborted, and true when the change was done or skipped.
bool TNativeExecutor::Perform(const TSetEnvironmentRecord& r) {
    const std::string &name = r.name, &value = r.value, &op = r.operation,
                      &combination = r.combination;
    const bool systemWide = r.systemWide;
    const std::string item = name + "=" + value;
    if (!PublishWeight(item)) return false;
    HKEY root = systemWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::string key = systemWide ? reg::kSystemEnvironment : reg::kUserEnvironment;
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    TUndoEntryScope undoEntry;
    bool changed = false;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0,
                                  KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &k, nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
        DWORD kind = 0, size = 0;
        const bool exists =
            RegQueryValueExA(k, name.c_str(), nullptr, &kind, nullptr, &size) == ERROR_SUCCESS;
        std::string old;
        // The first query gives only the type and the byte size. The value is then read into a
        // buffer of that size and cut at its first NUL, so the stored terminator never enters old.
        if (exists && size) {
            old.resize(size);
            RegQueryValueExA(k, name.c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(old.data()),
                             &size);
            old.resize(strnlen(old.c_str(), old.size()));
        }
        // Operation "2" deletes. A missing value counts as success and as no change, so nothing is
        // broadcast.
        if (op == "2") {
            rc = exists ? RegDeleteValueA(k, name.c_str()) : ERROR_SUCCESS;
            changed = exists;
        } else if (op == "1" && exists) {
            // Operation "1" only creates a value that is not there yet; an existing one is left as
            // it is and changed stays false.
            rc = ERROR_SUCCESS;
        } else {
            // Combination "2" or a missing value writes value alone; "0" puts value before old,
            // and anything else puts it after. Old "C:\A;" with value "C:\B" and combination "1"
            // gives "C:\A;C:\B".
            const bool replace = combination == "2" || !exists;
            const std::string next = replace              ? value
                                     : combination == "0" ? value + old
                                                          : old + value;
            // An expandable value stays expandable; otherwise only the '%' in value, not in the
            // combined text, decides.
            const DWORD type = exists && kind == REG_EXPAND_SZ        ? REG_EXPAND_SZ
                               : value.find('%') != std::string::npos ? REG_EXPAND_SZ
                                                                      : REG_SZ;
            // Held keeps a retried attempt from collecting the undo entry a second time.
            if (r.undo && !undoEntry.Held())
                undoEntry.Collect(SingleFieldEntry(
                    undo::kDeleteEnvironment,
                    JoinCommaText({std::to_string(RootHandleValue(root)), key, name, value,
                                   type == REG_EXPAND_SZ ? "2" : "1", BoolToText(replace)}),
                    1024, BitnessMode()));
            rc = RegSetValueExA(k, name.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(next.c_str()),
                                static_cast<DWORD>(next.size() + 1));
            changed = true;
        }
        RegCloseKey(k);
        return static_cast<DWORD>(rc);
    });
    // A skipped change still lets the run go on (true); only an abort stops it. Keep is reached
    // only after a done change.
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    // The broadcast tells listening programs to reread the environment. SMTO_ABORTIFHUNG and the
    // 5000 ms limit keep a hung window from stalling the run.
    if (changed)
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG, 5000,
                            nullptr);
    Detail(item);
    return true;
}

}  // namespace qv
