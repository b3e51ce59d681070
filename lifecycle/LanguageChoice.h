// The choice of the setup language before the first command: from the build's
// default language, the user's Windows language, the language selection form,
// or the language that the installing run stored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TLanguageChoiceInput {
    bool translated = false;             // <title>.mtx lies in the support folder
    std::vector<std::string> fileNames;  // the names of the files translations.*, as found
    std::string defaultLanguage;         // from the script image
    bool askLanguage = false;            // from the script image
    bool maintenance = false;            // MAINTENANCE is true
    bool patchBeside = false;            // a .msp with the package's base name is there
    bool silent = false;
    std::string userLanguage;                   // the name of the user's Windows language
    std::optional<std::string> storedLanguage;  // the first line of the stored .lan file
};

// The selection form: shows the names with one preselected; the chosen name, or
// nullopt when the user cancels.
using TAskLanguageFn = std::function<std::optional<std::string>(
    const std::vector<std::string>& names, size_t preselected)>;

struct TLanguageChoice {
    std::string language;    // empty: the build is not translated
    bool cancelled = false;  // the user cancelled the selection form
};

// The languages a build offers: the extensions of its translations.* files in the
// order found, without translations.Map, translations.Original and the names
// that contain "shared".
std::vector<std::string> OfferedLanguages(const std::vector<std::string>& fileNames);

// A language name as the engine stores it: the part of a translations.* file
// name after its prefix, one file-name part (NamePartProblem) of at most 64
// characters, without a backslash.
bool IsPlainLanguageName(std::string_view name);

// A stored language that is not a plain name counts as absent.
TLanguageChoice ChooseLanguage(const TLanguageChoiceInput& input, const TAskLanguageFn& ask);

}  // namespace qv
