// The known name closest to a mistyped one, for "did you mean" hints.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv {

// The candidate with the fewest single-letter edits (letter case ignored) from
// the name, when that is few enough to be a slip of the keyboard: at most a
// third of the name's length, and never more than three. Empty otherwise.
std::string NearestName(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace qv
