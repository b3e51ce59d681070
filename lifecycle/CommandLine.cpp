/*
 * Turns argv[1..] and the raw command line into a TCommandLine: flag switches match whole
 * arguments, valued switches are found by marker text, other arguments holding '=' become
 * NAME/value pairs, and the tail is cut from the raw line.
 */
#include "CommandLine.h"

#include "TextUtil.h"

namespace qv {

namespace {

bool IsSwitch(const std::string& arg, std::initializer_list<const char*> names) {
    // A lone "/" or "-" is no switch; the text after the sign is compared with each name by
    // SameTextAscii.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    for (const char* name : names)
        if (SameTextAscii(std::string_view(arg).substr(1), name)) return true;
    return false;
}

// The first argument that contains one of the markers, lower-cased, without its
// first three characters.
std::string ValuedSwitch(const std::vector<std::string>& args,
                         std::initializer_list<const char*> markers) {
    for (const auto& arg : args) {
        if (arg.empty()) continue;
        const std::string lower = AsciiLowerCase(arg);
        for (const char* marker : markers)
            if (lower.find(marker) != std::string::npos)
                return lower.size() > 3 ? lower.substr(3) : "";
    }
    return std::string();
}

}  // namespace

std::string CommandLineTail(std::string_view raw) {
    if (!raw.empty() && raw[0] == '"') {
        const size_t close = raw.find('"', 1);
        if (close == std::string_view::npos) return std::string();
        // The +2 skips the closing quote and one separator: for "\"C:\a\x.exe\" /s" close is 11,
        // start is 13 and the tail is "/s".
        const size_t start = close + 2;
        return start <= raw.size() ? std::string(raw.substr(start)) : std::string();
    }
    // Unquoted: the tail begins after the first blank, and without a blank there is none.
    const size_t blank = raw.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(raw.substr(blank + 1));
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, std::string_view raw) {
    TCommandLine c;
    c.tail = CommandLineTail(raw);
    for (const auto& arg : args) {
        if (IsSwitch(arg, {"s", "qn"})) c.silent = true;
        if (IsSwitch(arg, {"update", "updatesetup"})) c.update = true;
    }
    c.policyPath = ValuedSwitch(args, {"/g="});
    c.packagePath = ValuedSwitch(args, {"/m="});
    c.logPath = ValuedSwitch(args, {"/l=", "-l="});
    c.installedCopy = ValuedSwitch(args, {"/p=", "-p="});
    for (const auto& arg : args) {
        if (arg.empty() || arg[0] == '/' || arg[0] == '-') continue;
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) continue;
        // Split at the first '=': "dir=a=b" gives "DIR" and "a=b", and only the name is
        // upper-cased.
        c.overrides.push_back(AsciiUpperCase(arg.substr(0, eq)));
        c.overrides.push_back(arg.substr(eq + 1));
    }
    return c;
}

}  // namespace qv
