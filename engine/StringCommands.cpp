/*
 * Registers four script commands that rewrite text variables, and the helpers behind them. Each
 * command reads its numbered parameters through TScriptRun. It computes a value with
 * ParseStringParts, ReplaceText, the locale case functions or ExtractPathPart, and stores it in
 * result variables. ParseStringParts and ReplaceText search a case-folded copy when asked but cut
 * their output from the source as given. Replace String first turns CR LF pairs into $NEWLINE$ in
 * the variable, the find text and the replacement, so that line breaks compare in marker form.
 */
#include "StringCommands.h"

#include "DispatchTable.h"
#include "LocaleText.h"
#include "PathText.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

constexpr std::string_view kNewLine = "$NEWLINE$";

// count characters from start (1-based), clipped to the text: a start before 1
// counts as 1.
std::string Copy(std::string_view s, int64_t start, int64_t count) {
    // Example: Copy("abcdef", 0, 3) starts at 1 and gives "abc". A count past the end is clipped
    // by substr, and a start past the end gives empty.
    if (start < 1) start = 1;
    if (count <= 0 || start > static_cast<int64_t>(s.size())) return {};
    return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

void ParseStringCommand(TScriptRun& run) {
    const std::string source = run.AsPath(1);
    const std::string delimiter = run.AsPath(2);
    // An empty name parameter means that part is not stored.
    const std::string leftVar = run.Param(3).empty() ? std::string() : run.ResultAsWritten(3);
    const std::string rightVar = run.Param(4).empty() ? std::string() : run.ResultAsWritten(4);
    const int64_t mode = run.Integer(5);
    TParsedParts parts = ParseStringParts(source, delimiter, mode, run.Flag(7));
    // Flag 6 trims characters at or below space from both parts after the split.
    if (run.Flag(6)) {
        parts.left = Trim(parts.left);
        parts.right = Trim(parts.right);
    }
    if (!leftVar.empty()) run.SetResult(leftVar, parts.left);
    if (!rightVar.empty()) run.SetResult(rightVar, parts.right);
}

void ReplaceStringCommand(TScriptRun& run) {
    const std::string name = run.ResultByReference(1);
    const std::string find = MarkLineBreaks(run.Expanded(2));
    const std::string replacement = MarkLineBreaks(run.Expanded(3));
    const std::string source = MarkLineBreaks(run.Vars().GetVariable(name));
    run.Vars().SetResultVariable(
        name, ReplaceText(source, find, replacement, run.Flag(4), run.Flag(5)), run.Origin());
}

void ConvertCaseCommand(TScriptRun& run) {
    const std::string name = run.ResultAsWritten(1);
    const std::string value = run.Vars().ExpandPath(run.Vars().GetVariable(name));
    run.SetResult(name, run.Flag(2) ? LocaleUpperCase(value) : LocaleLowerCase(value));
}

void ExtractPathCommand(TScriptRun& run) {
    const std::string name = run.ResultAsWritten(1);
    const std::string value = run.Vars().ExpandPath(run.Vars().GetVariable(name));
    run.SetResult(name, ExtractPathPart(value, run.Integer(2)));
}

}  // namespace

TParsedParts ParseStringParts(std::string_view source, std::string_view delimiter, int64_t mode,
                              bool ignoreCase) {
    std::string src(source), delim(delimiter);
    if (ignoreCase) {
        src = LocaleLowerCase(src);
        delim = LocaleLowerCase(delim);
    }
    const int64_t length = static_cast<int64_t>(src.size());
    // p is the 1-based cut position: the left part is Copy(1, p - offset) and the right part
    // starts at p + skip. Any unknown mode leaves p at 0, giving two empty parts.
    int64_t skip = 1, offset = 1, p = 0;
    switch (mode) {
        case 0: {
            skip = static_cast<int64_t>(delim.size());
            const size_t at = delim.empty() ? std::string::npos : src.find(delim);
            // Mode 0 cuts at the first delimiter: "a=b=c" with "=" gives p 2, left "a", right
            // "b=c". When none is found, p = length + 1 puts the whole source on the left.
            p = at == std::string::npos ? length + 1 : static_cast<int64_t>(at) + 1;
            break;
        }
        case 1: {
            skip = static_cast<int64_t>(delim.size());
            const size_t at = delim.empty() ? std::string::npos : src.rfind(delim);
            // Mode 1 cuts at the last delimiter: "a=b=c" gives p 4, left "a=b", right "c". When
            // none is found, p 1 and skip 0 put the whole source on the right.
            if (at == std::string::npos) {
                p = 1;
                skip = 0;
            } else {
                p = static_cast<int64_t>(at) + 1;
            }
            break;
        }
        // Mode 2 splits after a count: "abcdef" with "2" gives left "ab", right "cdef". For count
        // 0, skip -1 makes the right start at 0, which Copy clips to 1, so the right is the whole
        // source.
        case 2: {
            offset = 0;
            // A count beyond 32 bits is not a count: both parts empty.
            const auto count = ParseInt32(delim);
            p = count ? *count : 0;
            if (count && *count == 0) {
                p = 1;
                offset = 1;
                skip = -1;
            }
            break;
        }
        case 3: {
            offset = 0;
            const auto count = ParseInt32(delim);
            // Mode 3 keeps the last count characters on the right: "abcdef" with "2" gives p 4,
            // left "abcd", right "ef". A count equal to the length gives p 0 and two empty parts.
            p = count ? length - *count : 0;
            break;
        }
        default:
            break;
    }
    if (p == 0) return {};
    // The parts come from the source as written, in its own letter case.
    return {Copy(source, 1, p - offset), Copy(source, p + skip, length)};
}

std::string ReplaceText(std::string_view source, std::string_view find,
                        std::string_view replacement, bool ignoreCase, bool all) {
    if (find.empty()) return std::string(source);
    // Positions found in the upper-cased copy are used to cut the original source.
    const std::string hay = ignoreCase ? LocaleUpperCase(source) : std::string(source);
    const std::string needle = ignoreCase ? LocaleUpperCase(find) : std::string(find);
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = hay.find(needle, pos);
        if (hit == std::string::npos) break;
        out.append(source.substr(pos, hit - pos)).append(replacement);
        // The search resumes after the match, so inserted text is never searched; with all false
        // only the first match changes.
        pos = hit + needle.size();
        if (!all) break;
    }
    out.append(source.substr(pos));
    return out;
}

std::string MarkLineBreaks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only CR LF pairs are marked; a lone CR or LF is kept as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.append(kNewLine);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void RegisterStringCommands(TDispatchTable& table) {
    table.Register("Parse String", ParseStringCommand);
    table.Register("Replace String", ReplaceStringCommand);
    table.Register("Convert Case", ConvertCaseCommand);
    table.Register("Extract Path", ExtractPathCommand);
}

}  // namespace qv
