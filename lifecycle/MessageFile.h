// Message files: a block of the 126 engine messages, then any number of language
// sections (a language name on a line of its own, then its block of 126 lines).
// Also the text rule shared by every translation file the engine reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EngineMessages.h"

namespace qv {

// The lines of a translation or message file: ANSI text in the setup's code page,
// lines ending with CR LF, LF or CR. A byte-order mark (the file was saved as
// Unicode) or a control character other than the tab makes the file invalid:
// nullopt, with the reason and the line in error.
std::optional<std::vector<std::string>> ReadTranslationLines(std::string_view bytes,
                                                             std::string& error);

struct TMessageFileResult {
    // The table to use; nullopt when the file is empty or damaged (the
    // messages in force stay).
    std::optional<TMessageTable> table;
    std::string language;  // the heading of the block in force; empty for the first block
    std::string error;     // why a damaged file was not used
};

// Applies a message file to the table in force: the first block, then each
// section in turn until the one whose heading is the user's language (letter case
// ignored); without such a section the last one stays. The whole file is checked
// first, and a damaged one (a block cut short, a heading that is not a language
// name, invalid text) changes nothing.
TMessageFileResult ParseMessageFile(std::string_view bytes, std::string_view userLanguage,
                                    const TMessageTable& inForce);

// The text of a message file with one block and one section per language.
std::string FormatMessageFile(const TMessageTable& first,
                              const std::vector<std::pair<std::string, TMessageTable>>& sections);

}  // namespace qv
