/*
 * Converts between dialog control state and script variables without touching any window. It
 * covers Hint reads and writes, "$NEWLINE$" joined values and real line breaks, Tag defaults,
 * backslash path handling for folder edits, scroll bar fitting, and progress bar positions and
 * ranges. The functions keep no state of their own, except that MarqueeStep advances a counter
 * owned by the caller. The folder helpers chain together: NearestExistingFolder climbs with
 * ParentFolder, TargetTail takes what lies below that folder, and FolderEditText builds the edit
 * text from the tail.
 */
#include "BindingValues.h"

#include <cstdint>

#include <algorithm>
#include <limits>

#include "PathText.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

std::string HintVariableName(std::string_view hint) {
    const std::string name = ReferenceName(hint);
    // A Hint that is not a single reference is used as the variable name as it stands.
    return name.empty() ? std::string(hint) : name;
}

std::optional<std::string> HintValue(const ScriptVariables& vars, std::string_view hint) {
    if (hint.empty()) return std::nullopt;
    const std::string name = HintVariableName(hint);
    // An undefined variable returns nullopt before any read, so "missing" is kept apart from
    // "empty".
    if (!vars.IsDefined(name)) return std::nullopt;
    std::string value = vars.ExpandText(vars.GetVariable(name));
    if (value == kMissingMarker) return std::nullopt;
    return value;
}

void WriteHintValue(ScriptVariables& vars, std::string_view hint, std::string_view value,
                    std::string_view origin) {
    if (hint.empty()) return;
    // Only the written name is upper-cased here; HintValue looks the name up as given.
    vars.SetVariable(AsciiUpperCase(HintVariableName(hint)), value, origin);
}

std::string JoinMarkedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The marker goes between lines, never after the last: {"a","b"} gives "a$NEWLINE$b", and
        // an empty list gives "".
        if (i) out += kNewlineMarker;
        out += lines[i];
    }
    return out;
}

std::vector<std::string> SplitMarkedLines(std::string_view value) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = FindTextAscii(value, kNewlineMarker); at != std::string_view::npos;
         at = FindTextAscii(value, kNewlineMarker, from)) {
        // After each marker the search resumes past it. The trailing piece is always added, so ""
        // gives one empty line and "a$NEWLINE$" gives "a" and "".
        lines.emplace_back(value.substr(from, at - from));
        from = at + kNewlineMarker.size();
    }
    lines.emplace_back(value.substr(from));
    return lines;
}

std::string MarkersToLineBreaks(std::string_view text) {
    return ReplaceAllTextAscii(text, kNewlineMarker, "\r\n");
}

std::string LineBreaksToMarkers(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is skipped, so the pair becomes one marker; a lone CR or LF also
        // becomes one. For example, "a\r\nb\rc" gives "a$NEWLINE$b$NEWLINE$c".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r')
            out += kNewlineMarker;
        else
            out.push_back(text[i]);
    }
    return out;
}

std::string_view EmptyEditDefault(int64_t tag) {
    switch (tag) {
        case 1:
            return "$STARTMENU$";
        case 2:
            return "$TARGETDIR$";
        case 3:
            return "$USERNAME$";
        case 4:
            return "$USERCOMPANY$";
        default:
            return "";
    }
}

std::string ParentFolder(std::string_view path) {
    std::string p(path);
    // A trailing backslash is dropped first, so "C:\a\b\" climbs to "C:\a\". A path with no
    // backslash left comes back unchanged, so "C:\" gives "C:\", which is the stop signal for
    // NearestExistingFolder.
    if (!p.empty() && p.back() == '\\') p.pop_back();
    const size_t slash = p.find_last_of('\\');
    if (slash == std::string::npos) return std::string(path);
    return p.substr(0, slash + 1);
}

std::string FolderPart(std::string_view path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::vector<std::string> FolderLevels(std::string_view folder) {
    const std::string path = WithBackslash(std::string(folder));
    if (path.empty()) return {};
    // The first level: "X:\", or "\\server\share\" for a share.
    size_t end = path.find('\\');
    // For a share such as "\\s\d\x\", the first level ends at the backslash after the share name,
    // giving "\\s\d\". A share with only "\\s\" finds no such backslash, so no levels are
    // produced.
    if (path.compare(0, 2, "\\\\") == 0) {
        end = path.find('\\', 2);
        end = end == std::string::npos ? end : path.find('\\', end + 1);
    } else if (path.size() < 3 || path[1] != ':' || end != 2) {
        return {};  // not a full path
    }
    std::vector<std::string> levels;
    while (end != std::string::npos) {
        levels.push_back(path.substr(0, end + 1));
        end = path.find('\\', end + 1);
    }
    return levels;
}

std::optional<int> MarqueeStep(int& counter, int minimum, int maximum, int position) {
    // The counter belongs to the caller and must persist between calls; only every tenth call
    // moves the bar, wrapping to the minimum once the position reaches the maximum.
    counter = (counter + 1) % 10;
    if (counter != 0) return std::nullopt;
    return position >= maximum ? minimum : position + 1;
}

int FittedScrollBars(int bars, bool wordWrap, const TMemoMeasure& m) {
    // A missing bar is added; with the other bar set already, both show.
    const auto add = [&bars](int bar) {
        // kBothBars & ~bar is the other bar. Adding a bar that is already set leaves bars
        // unchanged.
        if (bars == kNoBars)
            bars = bar;
        else if (bars == (kBothBars & ~bar))
            bars = kBothBars;
    };
    if (!wordWrap) {
        // With 40 characters at 7.5 pixels the width is 301, so a 300-pixel client gets a
        // horizontal bar. With word wrap, no horizontal bar is added.
        const int64_t width =
            static_cast<int64_t>(static_cast<double>(m.longestLine) * m.averageCharWidth) + 1;
        if (width >= m.clientWidth) add(kHorizontalBar);
    }
    const int64_t height = static_cast<int64_t>(static_cast<double>(m.lineCount) * m.lineHeight);
    // With 10 lines of 15 pixels the height is 150, and 150 + 1 >= 151, so a 151-pixel client gets
    // a vertical bar.
    if (height + 1 >= m.clientHeight) add(kVerticalBar);
    return bars;
}

std::string NearestExistingFolder(std::string path,
                                  const std::function<bool(const std::string&)>& isFolder) {
    // An empty path is returned as is. When the top is reached without finding a folder, that top
    // is returned even though isFolder rejected it.
    while (!path.empty() && !isFolder(path)) {
        std::string parent = ParentFolder(path);
        if (parent == path) break;
        path = std::move(parent);
    }
    return path;
}

std::string TargetTail(std::string_view target, std::string_view nearest) {
    // The tail is cut by length alone, so nearest must be a prefix of target. For example, target
    // "C:\a\b\c" with nearest "C:\a" gives "\b\c", and the leading backslash is then dropped,
    // leaving "b\c".
    if (target.empty() || nearest.size() >= target.size()) return "";
    std::string tail(target.substr(nearest.size()));
    if (!tail.empty() && tail.front() == '\\') tail.erase(0, 1);
    return tail;
}

std::string FolderEditText(std::string_view target, std::string_view tail,
                           std::string_view folder) {
    if (folder.empty()) return "";
    const std::string text(target.empty() ? folder : target);
    // The prefix test ignores ASCII case. An empty target uses the folder itself, which always
    // matches. Folder "D:\x" with target "C:\app" and tail "app" gives "D:\x\app".
    if (AsciiLowerCase(text).rfind(AsciiLowerCase(folder), 0) == 0) return text;
    return WithBackslash(std::string(folder)) + std::string(tail);
}

std::optional<int> PreparedProgressPosition(std::string_view expandedProgress) {
    if (expandedProgress.empty()) return std::nullopt;
    const std::optional<int64_t> value = ParseInt64(expandedProgress);
    if (!value) return 100;
    return static_cast<int>(std::clamp<int64_t>(*value, 0, 100));
}

std::optional<TBarRange> BarRangeOf(int64_t minimum, int64_t maximum, int64_t position) {
    // A maximum of 2^31 or more scales all three values, truncating; for example, 4294967296
    // becomes 4194304. A very negative minimum can still fail the fit test afterwards.
    if (maximum >= (int64_t{1} << 31)) {
        minimum /= 1024;
        maximum /= 1024;
        position /= 1024;
    }
    const auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    };
    if (!fits(minimum) || !fits(maximum) || !fits(position)) return std::nullopt;
    return TBarRange{static_cast<int32_t>(minimum), static_cast<int32_t>(maximum),
                     static_cast<int32_t>(position)};
}

}  // namespace qv
