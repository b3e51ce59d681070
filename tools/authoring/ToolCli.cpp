/*
 * Gives the authoring tools one command-line frame. StandardOption handles --help and --version
 * before a tool parses its own arguments, and UsageError and PrintDiagnostic put the tool name
 * before messages on standard error. RunTool wraps a tool's body so that any exception, or a
 * failed write to standard output, ends as a printed diagnostic and kToolFailed.
 */
#include "ToolCli.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ToolError.h"

namespace qv {

namespace {

void PrintUsage(std::FILE* to, const ToolInfo& tool) {
    std::string_view usage = tool.usage;
    bool first = true;
    while (!usage.empty()) {
        const size_t nl = usage.find('\n');
        const std::string_view line = usage.substr(0, nl);
        // %.*s prints the line by its length, since a string_view slice is not NUL-terminated; the
        // first line gets "usage: " and later ones aligned blanks.
        std::fprintf(to, "%s%.*s\n", first ? "usage: " : "       ", static_cast<int>(line.size()),
                     line.data());
        first = false;
        // With no newline left, the whole rest was printed and the loop ends; a trailing newline
        // also ends it without printing an empty line.
        usage = nl == std::string_view::npos ? std::string_view() : usage.substr(nl + 1);
    }
}

}  // namespace

std::optional<int> StandardOption(const ToolInfo& tool, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout, tool);
            std::fputs(tool.help, stdout);
            // The first of --help or --version among the arguments wins; checking the flush and
            // the stream turns an unwritable stdout into kToolFailed.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kToolOk : kToolFailed;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", tool.name, QV_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kToolOk : kToolFailed;
        }
    }
    return std::nullopt;
}

int UsageError(const ToolInfo& tool, std::string_view message) {
    PrintDiagnostic(tool, FormatLocated("", 0, message));
    PrintUsage(stderr, tool);
    std::fprintf(stderr, "(%s --help tells more)\n", tool.name);
    return kToolUsage;
}

void PrintDiagnostic(const ToolInfo& tool, std::string_view located) {
    std::fprintf(stderr, "%s: %.*s\n", tool.name, static_cast<int>(located.size()), located.data());
}

int RunTool(const ToolInfo& tool, const std::function<int()>& body) {
    int code = kToolFailed;
    try {
        code = body();
        // The flush is checked only after the body returns normally; the thrown error reaches the
        // generic handler below and is printed without a file.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw std::runtime_error("cannot write to standard output");
    } catch (const ToolError& e) {
        // ToolError's what() already holds the text FormatLocated built, so it is printed as is.
        PrintDiagnostic(tool, e.what());
        code = kToolFailed;
    } catch (const std::exception& e) {
        PrintDiagnostic(tool, FormatLocated("", 0, e.what()));
        code = kToolFailed;
    }
    return code;
}

void WriteStdout(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw std::runtime_error("cannot write to standard output");
}

}  // namespace qv
