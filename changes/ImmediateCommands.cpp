#include "ImmediateCommands.h"

#include <windows.h>

#include "DispatchTable.h"
#include "NativeSystem.h"
#include "ScriptVariables.h"
#include "SelfRegistration.h"
#include "Wow64.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// p1 file, p2 register (else unregister), p3 the result: "TRUE" or "FALSE".
void RegisterLibraryCommand(TScriptRun& run) {
    const bool ok = RegisterLibrary(run.AsPath(1), run.Flag(2));
    const std::string variable = run.ResultByReference(3);
    if (!variable.empty()) run.Vars().SetResultVariable(variable, BoolToText(ok), run.Origin());
}

// p1 root ("0" to "4"), p2 key, p3 value name, p4 delete the key. In the registry
// view of the 64-bit mode; nothing to delete is no error. A key goes with
// everything below it (a key with subkeys cannot be deleted by itself).
void DeleteRegistryCommand(TScriptRun& run) {
    const HKEY rootKey = native::RootOfDigit(run.Expanded(1));
    const std::string key = run.Expanded(2);
    if (!rootKey || key.empty()) return;
    win::TRegistryViewScope view;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(rootKey, key.c_str(), 0, KEY_ALL_ACCESS | win::RegistryView(), &opened) !=
        ERROR_SUCCESS)
        return;
    if (run.Flag(4)) {
        RegDeleteTreeA(opened, nullptr);
        RegCloseKey(opened);
        RegDeleteKeyExA(rootKey, key.c_str(), win::RegistryView(), 0);
        return;
    }
    RegDeleteValueA(opened, run.Expanded(3).c_str());
    RegCloseKey(opened);
}

}  // namespace

void RegisterImmediateCommands(TDispatchTable& table) {
    table.Register("Register Library", RegisterLibraryCommand);
    table.Register("Delete Registry", DeleteRegistryCommand);
}

}  // namespace qv
