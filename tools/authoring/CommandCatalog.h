// The command table as the setup author's guide shows it.
#pragma once

#include <string>

namespace qv {

// A Markdown table: command, parameter count, parameter names, and whether this
// engine runs the command today.
std::string CommandTableMarkdown();

}  // namespace qv
