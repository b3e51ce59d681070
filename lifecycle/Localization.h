// The engine's localization: the engine messages for the user's language at
// start-up, the choice of the setup language before the first command, the
// translation files of the chosen language, and the translation of texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExternalNames.h"
#include "Translations.h"

namespace qv {

class ScriptVariables;
class TRunHost;
struct TScriptImage;

// The user's Windows language: its identifier, or with defaultLanguage its
// locale's default language; 0 when the system cannot tell.
int UserLanguageId(bool defaultLanguage);
// The table's name of an identifier, asking the system for identifiers outside it.
std::string SystemLanguageName(int languageId);

// Applies a message file (start-up's lang.loc, a language's
// shared.translations.<language>) to the engine messages for the user's
// language. A missing or empty file changes nothing; the text returned says why
// a damaged file was not used (empty when all is well).
std::string LoadMessageFile(const std::string& path);
// The same for the bytes of a message file; name names it in the text returned.
std::string ApplyMessageFile(std::string_view bytes, const std::string& name);

class TLocalization {
  public:
    // supportFolder with a trailing backslash; the package's base name names
    // the language file that an installed instance keeps in the engine cache.
    TLocalization(std::string supportFolder, const std::string& packagePath,
                  const TScriptImage& image);
    ~TLocalization();
    TLocalization(const TLocalization&) = delete;
    TLocalization& operator=(const TLocalization&) = delete;

    // Before the first command: the chosen language (empty for a build without
    // translations); cancelled when the user cancels the selection form, and
    // the run then ends before its first command.
    std::string ChooseLanguage(ScriptVariables& vars, TRunHost& host, bool& cancelled);
    // Before every command: loads the files of a language that LANGUAGE names now.
    void Refresh(ScriptVariables& vars, TRunHost& host);

    std::string TranslateParameter(std::string_view text, std::string_view key, int ordinal) const;
    // The dialog host's lookup of a control's text; nullopt when not translated.
    std::optional<std::string> TranslateDialogText(std::string_view key,
                                                   std::string_view control) const;

    // The file in the engine cache that keeps the installing run's language, for
    // maintenance runs. (The instance registration writes it.)
    std::string StoredLanguageFile(const std::string& engineCache) const {
        return engineCache + packageBaseName_ + filename::kLanguageExtension;
    }

  private:
    void LoadLanguage(TRunHost& host, const std::string& language);

    std::string supportFolder_, packageBaseName_;
    std::string loaded_ = "ZILCH";  // matches no language
    int languageWatch_ = -1;
    uint32_t languageVersion_ = 0;
    const TScriptImage& image_;
    TTranslations translations_;
};

}  // namespace qv
