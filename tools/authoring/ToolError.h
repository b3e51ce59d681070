// The one error format of the authoring tools: "tool: file:line: message".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// A fault in one input of a tool: the file, its line (from 1; 0 when the fault
// has no line) and what is wrong.
class ToolError : public std::runtime_error {
  public:
    ToolError(std::string file, size_t line, std::string message);
    ToolError(std::string file, std::string message)
        : ToolError(std::move(file), 0, std::move(message)) {}

    const std::string& file() const { return file_; }
    size_t line() const { return line_; }
    const std::string& message() const { return message_; }

  private:
    std::string file_;
    size_t line_;
    std::string message_;
};

// Input text quoted in a message: a text longer than max bytes keeps its start
// (whole UTF-8 sequences) followed by "...".
std::string CutForMessage(std::string_view text, size_t max = 80);

// "file:line: message", "file: message" or "message" (without an empty part); the
// file and the message are cut so that one long input cannot flood the terminal.
std::string FormatLocated(std::string_view file, size_t line, std::string_view message);

}  // namespace qv
