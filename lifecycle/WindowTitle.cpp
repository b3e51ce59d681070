/*
 * Builds the message-box caption from the script's TITLE and ZEPHLOGO variables, falling back to
 * the fixed wizard name.
 */
#include "WindowTitle.h"

#include "ScriptVariables.h"

namespace qv {

std::string WizardTitle(const ScriptVariables& vars) {
    static const std::string kWizard = "Quorvane Wizard";
    const std::string title = vars.GetVariable("TITLE");
    if (title.empty()) return kWizard;
    if (vars.GetVariable("ZEPHLOGO") == "TRUE") return title;
    return title + " - " + kWizard;
}

}  // namespace qv
