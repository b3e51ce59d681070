/*
 * Builds and reads pin entries of the form "shortcut|flags|target" and keeps two lists of them in
 * one process-wide instance: the recorded list and the stored list. PinEntry joins the three
 * parts, PinFlags cuts the flags out of a parameter, and ParsePinList splits stored text into
 * lines. PinningStepLog chooses the recorded list for pinning and the stored list for unpinning,
 * and writes a log line for each entry whose middle part is not empty.
 */
#include "PinList.h"

#include "TextUtil.h"

namespace qv {

namespace {

// The second of the entry's three parts.
std::string_view FlagsOf(std::string_view entry) {
    const size_t first = entry.find('|');
    if (first == std::string_view::npos) return {};
    const size_t second = entry.find('|', first + 1);
    // For "a|b|c" this gives "b". For "a|b" the length is npos, so it gives "b" to the end. An
    // entry without a bar gives empty.
    return entry.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
}

}  // namespace

TPinLists& PinLists() {
    // A function-local static: one instance, built on the first call and shared by every caller.
    static TPinLists lists;
    return lists;
}

std::string PinEntry(std::string_view shortcut, std::string_view flags, std::string_view target) {
    return std::string(shortcut) + "|" + std::string(flags) + "|" + std::string(target);
}

std::string PinFlags(std::string_view parameter) {
    const size_t bar = parameter.find('|');
    // Everything after the first bar is kept, later bars included: "x|1|2" gives "1|2".
    return bar == std::string_view::npos ? std::string() : std::string(parameter.substr(bar + 1));
}

std::vector<std::string> ParsePinList(std::string_view text) {
    return SplitLines(text);
}

std::vector<std::string> PinningStepLog(bool pin, const TPinLists& lists) {
    const std::string tag = pin ? "NATIVE PIN" : "NATIVE UNPIN";
    std::vector<std::string> lines{"      <" + tag + ">"};
    for (const std::string& entry : pin ? lists.recorded : lists.stored)
        if (!FlagsOf(entry).empty()) lines.push_back("        < " + entry + " >");
    lines.push_back("      </" + tag + ">");
    return lines;
}

}  // namespace qv
