// What qvscript says about a compiled script beyond the engine's own block check:
// where an unbalanced block starts, and warnings about what the engine lets pass
// but what is most likely a mistake.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptImage.h"

namespace qv {

// For a count mismatch of the block check: the command that is left open (an
// "If" or "Wizard Loop" without its "End", a "While" without "Wend", a "Repeat"
// without "Until"), or the first closer without an opener. closer is the
// engine's word: "END", "WEND" or "UNTIL".
std::optional<size_t> UnbalancedBlockCommand(const TScriptImage& image, std::string_view closer);

struct ScriptWarning {
    size_t command;  // index in the image
    std::string message;
};

// In command order:
//  - "Else" or "Else If" whose innermost open block is not an "If";
//  - a comparison code other than 0 to 6 ("If", "Else If", "While", "Until");
//  - a "Mathematics" operation other than 0 to 15;
//  - a reference "$NAME$" to a name that no
//    command of the script sets and the engine does not predefine (once per
//    name, at its first reference);
//  - a read of a "MessageBox" result variable after the box (once per name):
//    in a silent run the box is not shown and the variable holds the answer
//    that declines.
std::vector<ScriptWarning> ScriptWarnings(const TScriptImage& image);

}  // namespace qv
