/*
 * Reads the ANSI text rule shared by translation files and applies engine message files. A file is
 * first split into lines and rejected on a byte-order mark or a stray control character. Every
 * language section is then checked before any block is copied onto a copy of the table in force,
 * so a damaged file changes nothing. FormatMessageFile writes the same layout back with CR LF line
 * ends.
 */
#include "MessageFile.h"

#include "LanguageTable.h"
#include "TextUtil.h"

namespace qv {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The caller must guarantee that lines first through first plus kEngineMessageCount minus 1 exist.
// Ignored slots keep their earlier value.
void ApplyBlock(const std::vector<std::string>& lines, size_t first, TMessageTable& table) {
    for (int slot = 1; slot <= kEngineMessageCount; ++slot)
        if (!IsIgnoredMessageSlot(slot))
            table[static_cast<size_t>(slot - 1)] = lines[first + static_cast<size_t>(slot - 1)];
}

}  // namespace

std::optional<std::vector<std::string>> ReadTranslationLines(std::string_view bytes,
                                                             std::string& error) {
    if (StartsWith(bytes, "\xEF\xBB\xBF") || StartsWith(bytes, "\xFF\xFE") ||
        StartsWith(bytes, "\xFE\xFF")) {
        error = "the file is saved as Unicode; translation files are ANSI text";
        return std::nullopt;
    }
    size_t line = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A CR LF pair counts as one line, at its LF; a lone CR counts as a line of its own.
        if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++line;
        } else if (c < 0x20 && c != '\t' && c != '\r') {
            error = "line " + std::to_string(line) + " holds the control character " +
                    std::to_string(c) + ", which is not text";
            return std::nullopt;
        }
    }
    return SplitLines(bytes);
}

TMessageFileResult ParseMessageFile(std::string_view bytes, std::string_view userLanguage,
                                    const TMessageTable& inForce) {
    TMessageFileResult result;
    auto lines = ReadTranslationLines(bytes, result.error);
    // An empty file gives no table and no error.
    if (!lines || lines->empty()) return result;
    const size_t block = kEngineMessageCount;
    if (lines->size() < block) {
        result.error = "the first block ends after " + std::to_string(lines->size()) + " of " +
                       std::to_string(block) + " lines";
        return result;
    }
    // Check every section before any of them is used.
    std::vector<size_t> headings;
    // Headings sit every block plus 1 lines after the first block. With 126 messages they are at
    // indexes 126, 253, 380 and so on; a file of exactly 126 lines has no sections.
    for (size_t at = block; at < lines->size(); at += block + 1) {
        const std::string& heading = (*lines)[at];
        if (!IsKnownLanguage(heading)) {
            result.error = "line " + std::to_string(at + 1) +
                           " should name a language but holds \"" + heading +
                           "\" (is the block above it " + std::to_string(block) + " lines long?)";
            return result;
        }
        const size_t have = lines->size() - at - 1;
        if (have < block) {
            result.error = "the block of " + heading + " ends after " + std::to_string(have) +
                           " of " + std::to_string(block) + " lines";
            return result;
        }
        headings.push_back(at);
    }
    TMessageTable table = inForce;
    ApplyBlock(*lines, 0, table);
    // Each later section overwrites the one before. The loop stops at the user's language, else
    // the last section stays, and language records whichever heading was applied last.
    for (size_t at : headings) {
        ApplyBlock(*lines, at + 1, table);
        result.language = (*lines)[at];
        if (SameTextAscii((*lines)[at], userLanguage)) break;
    }
    result.table = std::move(table);
    return result;
}

std::string FormatMessageFile(const TMessageTable& first,
                              const std::vector<std::pair<std::string, TMessageTable>>& sections) {
    std::string text;
    // Every line, including the last, ends with CR LF.
    auto block = [&text](const TMessageTable& table) {
        for (const std::string& line : table) text += line + "\r\n";
    };
    block(first);
    for (const auto& [language, table] : sections) {
        text += language + "\r\n";
        block(table);
    }
    return text;
}

}  // namespace qv
