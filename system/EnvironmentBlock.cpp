/*
 * Builds a double-NUL-terminated environment block from NAME=value lines, keeping each non-empty
 * line that has no embedded NUL.
 */
#include "EnvironmentBlock.h"

#include "TextUtil.h"

namespace qv {

std::string EnvironmentBlock(std::string_view lines) {
    std::string block;
    for (const std::string& line : SplitLines(lines)) {
        if (line.empty() || line.find('\0') != std::string::npos) continue;
        block.append(line);
        block.push_back('\0');
    }
    if (!block.empty()) block.push_back('\0');
    return block;
}

}  // namespace qv
