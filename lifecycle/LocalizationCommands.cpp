#include "LocalizationCommands.h"

#include "DispatchTable.h"
#include "TextUtil.h"
#include "Translations.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// Parameters: 1 the variable ("$NAME$" or NAME), 2 the text. The text is
// translated under the variable's own key, so the same text can read
// differently in two variables.
void LocalizationVariable(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    std::string name = ReferenceName(run.Param(1));
    if (name.empty()) name = run.Param(1);
    if (name.empty()) return;
    if (!vars.IsDefined(name)) vars.SetVariable(AsciiUpperCase(name), "", run.Origin());
    std::string text = run.Param(2);
    if (vars.LanguageActive())
        text = run.Host().TranslateParameter(text, LocalizationVariableKey(name), 1);
    vars.SetVariable(name, vars.ExpandText(text), "Localization Variable Action");
}

}  // namespace

void RegisterLocalizationCommands(TDispatchTable& table) {
    table.Register("Localization Variable", LocalizationVariable);
}

}  // namespace qv
