// Letter case by the system's locale (ANSI). The portable default maps A-Z only;
// the Windows build installs the system's mapping at start-up.
#pragma once

#include <string>
#include <string_view>

namespace qv {

using LocaleCaseFn = std::string (*)(std::string_view);
void SetLocaleCaseMap(LocaleCaseFn upper, LocaleCaseFn lower);

std::string LocaleUpperCase(std::string_view s);
std::string LocaleLowerCase(std::string_view s);

}  // namespace qv
