// Turns an entry name into folder/file name parts that stay inside the target folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::sevenzip {

// Splits at '/' and '\'; drops empty and "." parts. Throws ArchiveError(UnsafePath) for
// names that could leave the target or name something else than a plain file: "..",
// absolute and UNC paths, drive letters and alternate data streams (any ':'), device
// names (CON, NUL, COM1, LPT1, ... with or without extension), control characters,
// wildcards and the characters < > " |, and parts that end in a dot or a blank.
std::vector<std::u16string> SafeEntryPath(std::u16string_view name);

}  // namespace qv::sevenzip
