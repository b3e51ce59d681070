/*
 * Builds window captions from TITLE and ZEPHLOGO, adding or removing the fixed wizard suffix. Both
 * functions read the variables on every call, so a change to either shows in the next caption
 * built.
 */
#include "WindowTitle.h"

#include "ExternalNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {
const std::string kWizard = "Quorvane Wizard";
const std::string kSuffix = " - " + kWizard;
}  // namespace

bool BrandingRemoved(const ScriptVariables& vars) {
    return SameTextAscii(vars.GetVariable(var::ZEPHLOGO), "TRUE");
}

std::string WizardTitle(const ScriptVariables& vars) {
    const std::string title = vars.GetVariable(var::TITLE);
    if (title.empty()) return kWizard;
    if (BrandingRemoved(vars)) return title;
    return title + kSuffix;
}

std::string WizardCaption(std::string caption, const ScriptVariables& vars) {
    // Only the first occurrence of the suffix is found, and a caption that already holds it is not
    // given a second one.
    const size_t at = caption.find(kSuffix);
    if (BrandingRemoved(vars)) {
        if (at != std::string::npos) caption.erase(at, kSuffix.size());
    } else if (at == std::string::npos) {
        caption += kSuffix;
    }
    return caption;
}

}  // namespace qv
