// The string commands: "Parse String", "Replace String", "Convert Case" and
// "Extract Path".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TDispatchTable;
void RegisterStringCommands(TDispatchTable& table);

// "Parse String" on prepared texts: the left and right parts. The search runs
// on the lower-case copies when ignoreCase is set; the parts keep the source's
// case. The count of modes 2 and 3 is the delimiter text read as a number.
struct TParsedParts {
    std::string left, right;
};
TParsedParts ParseStringParts(std::string_view source, std::string_view delimiter, int64_t mode,
                              bool ignoreCase);

// "Replace String": the first occurrence of find, or every one from left to
// right without overlaps; ignoreCase compares in upper case.
std::string ReplaceText(std::string_view source, std::string_view find,
                        std::string_view replacement, bool ignoreCase, bool all);

// Every carriage-return/line-feed pair replaced by "$NEWLINE$".
std::string MarkLineBreaks(std::string_view text);

}  // namespace qv
