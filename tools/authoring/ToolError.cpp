#include "ToolError.h"

namespace qv {

namespace {

// Longest file name and message a tool prints; longer ones are cut.
constexpr size_t kMaxFileInMessage = 200;
constexpr size_t kMaxMessage = 300;

}  // namespace

ToolError::ToolError(std::string file, size_t line, std::string message)
    : std::runtime_error(FormatLocated(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

std::string CutForMessage(std::string_view text, size_t max) {
    if (text.size() <= max) return std::string(text);
    size_t cut = max;
    // Back up to the start of a UTF-8 sequence (never inside one).
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string FormatLocated(std::string_view file, size_t line, std::string_view message) {
    std::string out;
    if (!file.empty()) {
        out = CutForMessage(file, kMaxFileInMessage);
        if (line > 0) out += ":" + std::to_string(line);
        out += ": ";
    }
    return out + CutForMessage(message, kMaxMessage);
}

}  // namespace qv
