// Validation of a script's block structure before it runs ("Compilation"): block
// nesting, loop commands, labels, wizard loops, and the variables that commands
// read and write. Builds the label table and the action state list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ScriptImage.h"
#include "ScriptVariables.h"

namespace qv {

inline constexpr int32_t kCompileSuccess = -1;
inline constexpr int32_t kCompileCountMismatch = 2147483644;

struct TCompileResult {
    int32_t result = kCompileSuccess;  // -1, the offending command, or kCompileCountMismatch
    std::string message;
    bool ok() const { return result == kCompileSuccess; }
};

// Empties the store and leaves in it only the names declared by the checks.
TCompileResult CompileScript(const TScriptImage& image, ScriptVariables& vars,
                             std::vector<std::string>& labelTable,
                             std::vector<std::string>& actionStates);

}  // namespace qv
