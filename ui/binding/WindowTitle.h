// The engine's window title: the caption of its message boxes and of its wizard
// pages, with or without the product branding.
#pragma once

#include <string>

namespace qv {

class ScriptVariables;

// The branding is dropped when ZEPHLOGO is "TRUE" in any case.
bool BrandingRemoved(const ScriptVariables& vars);

// The message boxes' caption: "Quorvane Wizard" while no title is set;
// "<TITLE> - Quorvane Wizard" once the script's TITLE is set; the bare TITLE when
// the branding is dropped.
std::string WizardTitle(const ScriptVariables& vars);

// A page's caption: the first " - Quorvane Wizard" in it removed when the branding
// is dropped; otherwise that suffix appended unless the caption holds it.
std::string WizardCaption(std::string caption, const ScriptVariables& vars);

}  // namespace qv
