// The translation of script texts (command parameters, "Localization Variable"
// texts, dialog texts) into the setup language, from the translation files that
// the resource archive carries into the support folder:
//   <title>.mtx                 the key of each entry (a command identifier, a
//                               "MARLOCK$NAME$MARLOCK" key, or a dialog control name)
//   translations.Map            the dialog of each dialog entry
//   translations.Original       the text each entry was translated from
//   translations.<language>     the translated text of each entry
// The four files are parallel: line i of each belongs to entry i.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// How parameters are translated (the compiler variable LOCMODE): every one,
// only the ones whose text is still the translated original, or only
// "Localization Variable" texts.
enum class TLocMode { All, NewOnly, VarsOnly };
// "NEWONLY" (the default when LOCMODE is not defined), "VARSONLY", else All.
TLocMode ParseLocMode(std::string_view text, bool defined);

// The key of a "Localization Variable" text.
std::string LocalizationVariableKey(std::string_view name);

class TTranslations {
  public:
    // Reads the four files of a language from the folder (the support folder,
    // with a trailing separator). A missing file leaves its list empty. A file
    // with invalid text or with another number of entries than <title>.mtx is
    // not used; the returned texts say which and why.
    std::vector<std::string> Load(const std::string& folder, const std::string& title,
                                  const std::string& language);
    // The same from texts already read (nullopt: the file is missing).
    std::vector<std::string> Assign(std::optional<std::string_view> keys,
                                    std::optional<std::string_view> map,
                                    std::optional<std::string_view> original,
                                    std::optional<std::string_view> translated);

    // The translation of the ordinal-th (from 1) localizable parameter of the
    // command with the key; the value itself when there is none. Compiler
    // variables (#NAME#) in a translation are expanded with expandCompiler.
    std::string TranslateParameter(
        std::string_view value, std::string_view key, int ordinal, TLocMode mode,
        const std::function<std::string(std::string_view)>& expandCompiler) const;
    // The translation of a dialog control's text: the entry whose dialog is the
    // key and whose control is the name; nullopt when there is none.
    std::optional<std::string> TranslateDialogText(std::string_view key,
                                                   std::string_view control) const;

    size_t EntryCount() const { return keys_.size(); }

  private:
    std::vector<std::string> keys_, map_, original_, translated_;
    std::unordered_map<std::string, size_t> firstKey_;     // folded key -> first entry
    std::unordered_map<std::string, size_t> firstDialog_;  // folded "dialog\ncontrol"
};

}  // namespace qv
