/*
 * Picks the setup language from the translation file names found: the offered names are the files'
 * suffixes, the build's default or the user's language preselects one, the form may replace it,
 * and for a maintenance or patch run the stored name wins.
 */
#include "LanguageChoice.h"

#include "ExternalNames.h"
#include "PathText.h"
#include "TextUtil.h"

namespace qv {

std::vector<std::string> OfferedLanguages(const std::vector<std::string>& fileNames) {
    constexpr std::string_view kPrefix = filename::kTranslationsPrefix;
    std::vector<std::string> names;
    for (const std::string& file : fileNames) {
        if (file.size() <= kPrefix.size() ||
            !SameTextAscii(file.substr(0, kPrefix.size()), kPrefix))
            continue;
        if (SameTextAscii(file, filename::kTranslationsMap) ||
            SameTextAscii(file, filename::kTranslationsOriginal) ||
            FindTextAscii(file, "shared") != std::string::npos)
            continue;
        names.push_back(file.substr(kPrefix.size()));
    }
    return names;
}

bool IsPlainLanguageName(std::string_view name) {
    // Longer than any language's name; keeps the file names short.
    constexpr size_t kMaxLength = 64;
    return !name.empty() && name.size() <= kMaxLength &&
           name.find('\\') == std::string_view::npos && NamePartProblem(name).empty();
}

TLanguageChoice ChooseLanguage(const TLanguageChoiceInput& input, const TAskLanguageFn& ask) {
    TLanguageChoice choice;
    // Not translated: the language stays empty and no form is shown.
    if (!input.translated) return choice;
    const std::vector<std::string> names = OfferedLanguages(input.fileNames);
    size_t preselected = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (SameTextAscii(names[i], input.defaultLanguage)) {
            choice.language = names[i];
            preselected = i;
            break;
        }
    }
    // Checked after the default search, so with no offered names the language stays empty.
    if (names.empty()) return choice;
    const bool stored = input.maintenance || input.patchBeside;
    // The form and the user's language apply only to a fresh run; when the user's language is not
    // offered the default's index stays preselected, e.g. names {English, German}, default
    // "german", user "English": preselected moves from 1 to 0.
    if (input.askLanguage && !stored) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (SameTextAscii(names[i], input.userLanguage)) {
                preselected = i;
                break;
            }
        }
        choice.language = names[preselected];
        if (!input.silent && ask) {
            const std::optional<std::string> picked = ask(names, preselected);
            // On cancel the language keeps the preselected name, with cancelled set.
            if (!picked) {
                choice.cancelled = true;
                return choice;
            }
            choice.language = *picked;
        }
    }
    // A plain stored name overrides whatever was chosen above, even when askLanguage is off.
    if (stored && input.storedLanguage && IsPlainLanguageName(*input.storedLanguage))
        choice.language = *input.storedLanguage;
    return choice;
}

}  // namespace qv
