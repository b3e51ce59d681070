/*
 * Translates texts through parallel line files: keys, the dialog map, the original texts and the
 * translated texts, where line i of every file belongs to the same entry. Assign reads them, drops
 * any file whose count differs from the key file, and builds case-folded indexes from a key, or a
 * map line and key, to its first line. TranslateParameter and TranslateDialogText look entries up
 * in those indexes and return the input when no usable translation exists.
 */
#include "Translations.h"

#include "ExternalNames.h"
#include "MessageFile.h"
#include "TextUtil.h"
#include "WholeFile.h"

namespace qv {

namespace {

}  // namespace

TLocMode ParseLocMode(std::string_view text, bool defined) {
    // No defined mode, or "NEWONLY", gives NewOnly. "VARSONLY" gives VarsOnly, and any other text,
    // even unknown text, gives All.
    if (!defined || SameTextAscii(text, "NEWONLY")) return TLocMode::NewOnly;
    if (SameTextAscii(text, "VARSONLY")) return TLocMode::VarsOnly;
    return TLocMode::All;
}

std::string LocalizationVariableKey(std::string_view name) {
    // "Title" becomes "MARLOCK$Title$MARLOCK", the two markers that VarsOnly looks for in a key.
    return "MARLOCK$" + std::string(name) + "$MARLOCK";
}

std::vector<std::string> TTranslations::Load(const std::string& folder, const std::string& title,
                                             const std::string& language) {
    const auto keys = ReadWholeFile(folder + title + filename::kKeysExtension);
    const auto map = ReadWholeFile(folder + filename::kTranslationsMap);
    const auto original = ReadWholeFile(folder + filename::kTranslationsOriginal);
    const auto translated = ReadWholeFile(folder + filename::kTranslationsPrefix + language);
    // The views let Assign tell a missing file (nullopt) from an empty one. They point into the
    // locals above, which outlive the call.
    auto view = [](const std::optional<std::string>& s) {
        return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    std::vector<std::string> errors =
        Assign(view(keys), view(map), view(original), view(translated));
    // Only a missing language file is reported here; a missing map or original file adds no
    // message.
    if (!translated)
        errors.push_back(filename::kTranslationsPrefix + language +
                         " is missing: texts stay untranslated");
    for (std::string& e : errors) e = "Translations of " + language + ": " + e;
    return errors;
}

std::vector<std::string> TTranslations::Assign(std::optional<std::string_view> keys,
                                               std::optional<std::string_view> map,
                                               std::optional<std::string_view> original,
                                               std::optional<std::string_view> translated) {
    std::vector<std::string> errors;
    keys_.clear();
    map_.clear();
    original_.clear();
    translated_.clear();
    firstKey_.clear();
    firstDialog_.clear();
    auto read = [&errors](std::optional<std::string_view> bytes, const char* name,
                          std::vector<std::string>& into) {
        if (!bytes) return;
        std::string error;
        if (auto lines = ReadTranslationLines(*bytes, error)) {
            into = std::move(*lines);
        } else {
            errors.push_back(std::string(name) + " is not used: " + error);
        }
    };
    read(keys, "the key file (.mtx)", keys_);
    // Without keys the other files are not read and every index stays empty, so every lookup
    // returns its input unchanged.
    if (keys_.empty()) return errors;  // nothing can be found without keys
    read(map, filename::kTranslationsMap, map_);
    read(original, filename::kTranslationsOriginal, original_);
    read(translated, "the language file", translated_);
    // An entry belongs to the same line of every file: a file with another count
    // would pair texts with the wrong keys.
    auto check = [&](std::vector<std::string>& lines, const char* name) {
        // An empty list, from a missing or unreadable file, is not reported a second time.
        if (lines.empty() || lines.size() == keys_.size()) return;
        errors.push_back(std::string(name) + " has " + std::to_string(lines.size()) +
                         " entries, but the key file has " + std::to_string(keys_.size()) +
                         ": it is not used");
        lines.clear();
    };
    check(map_, filename::kTranslationsMap);
    check(original_, filename::kTranslationsOriginal);
    check(translated_, "the language file");
    for (size_t i = 0; i < keys_.size(); ++i) {
        // emplace keeps the first line of a duplicated key, which is the line that ordinals count
        // from. Dialog entries are indexed as lowercase "map line\nkey".
        firstKey_.emplace(AsciiLowerCase(keys_[i]), i);
        if (!map_.empty()) firstDialog_.emplace(AsciiLowerCase(map_[i] + "\n" + keys_[i]), i);
    }
    return errors;
}

std::string TTranslations::TranslateParameter(
    std::string_view value, std::string_view key, int ordinal, TLocMode mode,
    const std::function<std::string(std::string_view)>& expandCompiler) const {
    if (mode == TLocMode::VarsOnly && (key.find("MARLOCK$") == std::string_view::npos ||
                                       key.find("$MARLOCK") == std::string_view::npos))
        return std::string(value);
    const auto found = firstKey_.find(AsciiLowerCase(key));
    if (found == firstKey_.end() || ordinal < 1) return std::string(value);
    const size_t entry = found->second + static_cast<size_t>(ordinal - 1);
    // The text was changed after it was translated: the translation is stale.
    if (mode == TLocMode::NewOnly && (entry >= original_.size() || original_[entry] != value))
        return std::string(value);
    if (entry >= translated_.size()) return std::string(value);
    // Only the translated text passes through expandCompiler; values left untranslated are
    // returned as they are.
    return expandCompiler ? expandCompiler(translated_[entry]) : translated_[entry];
}

std::optional<std::string> TTranslations::TranslateDialogText(std::string_view key,
                                                              std::string_view control) const {
    // The key is matched against map lines and the control against key lines, the same "map\nkey"
    // form that Assign indexes. Without a map file nothing is found.
    std::string folded = AsciiLowerCase(key);
    folded += '\n';
    folded += AsciiLowerCase(control);
    const auto found = firstDialog_.find(folded);
    // Dialog texts are translated under any mode, without checking them against the original
    // texts.
    if (found == firstDialog_.end() || found->second >= translated_.size()) return std::nullopt;
    return translated_[found->second];
}

}  // namespace qv
