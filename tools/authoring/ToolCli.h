// The command-line frame the authoring tools share: --help and --version, usage
// errors, and one place that turns a failure into "tool: file:line: message" and
// a non-zero exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct ToolInfo {
    const char* name;   // "qvpack"
    const char* usage;  // the synopsis lines, without "usage: "
    const char* help;   // what --help prints after the synopsis
};

// Exit codes of every tool: success, a fault in an input or the run, misuse.
inline constexpr int kToolOk = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

// --help or --version anywhere among the arguments: prints to standard output and
// gives exit code 0. Nothing otherwise.
std::optional<int> StandardOption(const ToolInfo& tool, int argc, char** argv);

// "tool: message" and the synopsis on standard error; returns kToolUsage.
int UsageError(const ToolInfo& tool, std::string_view message);

// "tool: " and the located text ("file:line: message") on standard error.
void PrintDiagnostic(const ToolInfo& tool, std::string_view located);

// Runs the body of a tool. A ToolError or any other exception is printed in the
// tool's format and gives kToolFailed; so does output that could not be written.
int RunTool(const ToolInfo& tool, const std::function<int()>& body);

// Writes every byte to standard output (NUL bytes included); a failed write
// throws.
void WriteStdout(std::string_view bytes);

}  // namespace qv
