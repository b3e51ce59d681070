// The caption of the engine's message boxes.
#pragma once

#include <string>

namespace qv {

class ScriptVariables;

// "Quorvane Wizard" while no title is set; "<TITLE> - Quorvane Wizard" once the
// script's TITLE is set; the bare TITLE when ZEPHLOGO is "TRUE".
std::string WizardTitle(const ScriptVariables& vars);

}  // namespace qv
