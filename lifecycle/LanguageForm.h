// The language selection form (TSetLanguage): a drop-down list of the languages a
// setup offers, with OK and Cancel.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// Shows the form modally; the chosen name, or nullopt when the user cancels.
std::optional<std::string> ShowLanguageForm(const std::vector<std::string>& names,
                                            size_t preselected);

}  // namespace qv
