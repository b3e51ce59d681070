#include "RunHost.h"

#include "mscriptexec.h"

namespace qv {

void TRunHost::InitializeVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    Log("    <zeph>");
    vars.SetVariable("SILENT", BoolToText(vars.Silent()), "Initialization");
    SelectLanguage(run);
    const auto& overrides = vars.OverrideList();
    for (size_t i = 0; i + 1 < overrides.size(); i += 2)
        vars.SetVariable(overrides[i], overrides[i + 1], kOriginInjectOverride);
}

void TRunHost::RefreshFromVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    TVariableManager& store = vars.Store();
    RefreshLanguage(run);
    if (silentWatch_ < 0) {
        silentWatch_ = store.Watch("SILENT");
    } else if (store.WatchVersion(silentWatch_) == silentVersion_) {
        return;
    }
    silentVersion_ = store.WatchVersion(silentWatch_);
    vars.SetSilent(TextToBool(vars.GetVariable("SILENT")));
}

int TRunHost::DisplayDialog(TScriptRun& run, size_t) {
    throw ERunTime("The command \"" + run.CurrentName() + "\" is not supported by this engine");
}

}  // namespace qv
