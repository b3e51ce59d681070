// What a script source says about its translations: the [Translation LANGUAGE]
// and [Messages LANGUAGE] sections, read by the compiler and turned into files by
// the translation writer.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct TTranslationLine {
    size_t line = 0;      // 0-based source line
    bool dialog = false;  // "@dialog HINT | CONTROL | text"
    // A text: original, translation. A dialog text: dialog, control, text.
    // A message: slot, text.
    std::vector<std::string> parts;
};

struct TTranslationSection {
    std::string language;  // as written in the section heading
    size_t line = 0;
    std::vector<TTranslationLine> lines;
};

struct TTranslationSource {
    std::vector<TTranslationSection> translations, messages;
    bool empty() const { return translations.empty() && messages.empty(); }
};

}  // namespace qv
