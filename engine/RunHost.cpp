/*
 * Default bodies for the non-pure TRunHost hooks: the run start writes SILENT, each command
 * rereads it only after a write, and the dialog commands refuse to run.
 */
#include "RunHost.h"

#include "ExternalNames.h"
#include "mscriptexec.h"

namespace qv {

void TRunHost::InitializeVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    Log("    <zeph>");
    // SILENT is written before InjectOverrides runs, so anything that call sets comes afterwards.
    vars.SetVariable(var::SILENT, BoolToText(vars.Silent()), "Initialization");
    vars.InjectOverrides();
}

void TRunHost::RefreshFromVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    TVariableManager& store = vars.Store();
    // The first call registers the watch and always reads SILENT; later calls return early while
    // the watch version is unchanged.
    if (silentWatch_ < 0) {
        silentWatch_ = store.Watch(var::SILENT);
    } else if (store.WatchVersion(silentWatch_) == silentVersion_) {
        return;
    }
    silentVersion_ = store.WatchVersion(silentWatch_);
    vars.SetSilent(TextToBool(vars.GetVariable(var::SILENT)));
}

int TRunHost::DisplayDialog(TScriptRun& run, size_t) {
    throw ERunTime("The command \"" + run.CurrentName() + "\" is not supported by this engine");
}

void TRunHost::HideDialog(TScriptRun& run) {
    throw ERunTime("The command \"" + run.CurrentName() + "\" is not supported by this engine");
}

}  // namespace qv
