// Path texts as the path commands take them apart: the parts of "Extract Path"
// and the long form of "Convert Path". No file access here: the long form asks
// a finder for the spelling of each component.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The path with a trailing backslash unless it ends with one of `ends` already;
// an empty path stays empty.
std::string WithBackslash(std::string path, std::string_view ends = "\\");
std::wstring WithBackslash(std::wstring path);

// Part 0 file name, 1 name without extension, 2 extension, 3 folder, 4 parent
// folder, 5 drive or share, 6 backslash pairs folded; any other part: unchanged.
std::string ExtractPathPart(std::string_view path, int64_t part);

// The name under which a directory search for the whole path finds its last
// component, or none when the search finds nothing.
using FindLastComponent = std::function<std::optional<std::string>(const std::string& path)>;

// The long form of a path: quotes and one trailing backslash removed, every
// component spelled as the finder spells it; where a search finds nothing, the
// rest of the path stays as written.
std::string LongPathForm(std::string_view path, const FindLastComponent& find);

// Why a non-empty name cannot stand as one part of a Windows path under that
// same name, or "" when it can: not "." or "..", no drive or stream colon, no
// slash, no control character or other character that Windows refuses in a
// name, not ending in a dot or blank (Windows drops those). A backslash is
// not looked at: the caller splits at it, or refuses it.
std::string NamePartProblem(std::string_view part);

}  // namespace qv
