// What dialog controls read from and write into script variables, without
// windows: the Hint variable, value forms ("$NEWLINE$" joined lines), default
// texts of empty edits, the nearest existing folder of a target path and the
// text that folder browsing puts into the target edits, and progress positions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ScriptVariables;

// The marker of a line break inside a one-line variable value.
inline constexpr std::string_view kNewlineMarker = "$NEWLINE$";
// What the binding's reader returns for a variable that does not exist.
inline constexpr std::string_view kMissingMarker = "$ZEPHNX$";

// The name a Hint reads: the variable between the "$" of a Hint written as one
// reference ("$NAME$"), else the Hint itself.
std::string HintVariableName(std::string_view hint);
// The value of a control's Hint variable, expanded; nullopt when the Hint is
// empty, the variable does not exist or its value expands to "$ZEPHNX$".
std::optional<std::string> HintValue(const ScriptVariables& vars, std::string_view hint);
// Writes a control's value into its Hint variable (upper-cased name). A Hint
// written as a reference writes the variable it reads, not one named with "$".
void WriteHintValue(ScriptVariables& vars, std::string_view hint, std::string_view value,
                    std::string_view origin);

std::string JoinMarkedLines(const std::vector<std::string>& lines);
// Splits at "$NEWLINE$" in any letter case.
std::vector<std::string> SplitMarkedLines(std::string_view value);
// "$NEWLINE$" (any case) into CR LF, and back.
std::string MarkersToLineBreaks(std::string_view text);
std::string LineBreaksToMarkers(std::string_view text);

// The text an empty edit takes by its Tag: "$STARTMENU$", "$TARGETDIR$",
// "$USERNAME$", "$USERCOMPANY$" for 1 to 4, else empty.
std::string_view EmptyEditDefault(int64_t tag);

// The folder above a path, with a trailing backslash ("C:\a\b\" gives "C:\a\").
std::string ParentFolder(std::string_view path);
// The path itself when it is an existing folder, else the nearest existing folder
// above it; the search stops when the parent is the path itself.
std::string NearestExistingFolder(std::string path,
                                  const std::function<bool(const std::string&)>& isFolder);
// The folder part of a path, up to and including its last backslash ("" without one).
std::string FolderPart(std::string_view path);
// The folders from a folder's drive down to itself, each with a trailing
// backslash: "C:\a\b" gives "C:\", "C:\a\", "C:\a\b\" (a share "\\s\d\x" starts
// at "\\s\d\").
std::vector<std::string> FolderLevels(std::string_view folder);
// The part of the target path below its nearest existing folder (the folders that
// do not exist yet), empty when the target exists or is empty.
std::string TargetTail(std::string_view target, std::string_view nearest);
// What browsing to a folder puts into the target edits: the target when it lies
// in the folder already, else the folder followed by the target's tail.
std::string FolderEditText(std::string_view target, std::string_view tail, std::string_view folder);

// The scroll bars a memo shows after its text was loaded: bars it lacks are added
// when the text's estimated size reaches the client area (measured with both
// bars showing); bars it has are kept. The width of a line is estimated as its
// length times the average character width, truncated, plus 1 (only without word
// wrap); the height as the line count times the line height, truncated.
enum TScrollBars { kNoBars = 0, kHorizontalBar = 1, kVerticalBar = 2, kBothBars = 3 };
struct TMemoMeasure {
    size_t longestLine = 0, lineCount = 0;
    double averageCharWidth = 0, lineHeight = 0;
    int clientWidth = 0, clientHeight = 0;
};
int FittedScrollBars(int bars, bool wordWrap, const TMemoMeasure& m);

// A marquee on a bar without the marquee style: the refresh counter runs modulo
// 10; each time it comes back to 0 the bar's next position (the minimum once
// position + 1 would pass the maximum), else nullopt.
std::optional<int> MarqueeStep(int& counter, int minimum, int maximum, int position);

// The position a Tag-1 progress bar takes when its dialog is prepared: nullopt
// for an empty value, 100 for a value that is not an integer, else the value
// clamped to 0..100.
std::optional<int> PreparedProgressPosition(std::string_view expandedProgress);

// A 64-bit range and position as a progress bar holds them: divided by 1024
// when the maximum does not fit 31 bits; nullopt when they still do not fit.
struct TBarRange {
    int32_t minimum = 0, maximum = 0, position = 0;
};
std::optional<TBarRange> BarRangeOf(int64_t minimum, int64_t maximum, int64_t position);

}  // namespace qv
