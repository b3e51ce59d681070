// The component classes a dialog file may use: those every dialog form registers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "FormStream.h"

namespace qv::forms {

// The registered classes, in registration order.
const std::vector<std::string_view>& DialogClassNames();

// Class names compare ignoring the case of A-Z, as class lookup does.
bool IsDialogClass(std::string_view className);

// The classes below the root (the root becomes the dialog form itself) that are
// not dialog classes, each once, in order of first use.
std::vector<std::string> UnknownDialogClasses(const FormObject& root);

}  // namespace qv::forms
