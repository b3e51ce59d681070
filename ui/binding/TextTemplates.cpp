/*
 * Keeps the first text seen for each control key for the whole run and expands variables into it
 * each time a control is prepared. Keys are upper-cased before every lookup, so "Welcome.Label1"
 * and "WELCOME.LABEL1" share one template.
 */
#include "TextTemplates.h"

#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

std::string TTextTemplates::KeyOf(std::string_view dialogHint, std::string_view controlName) {
    return std::string(dialogHint) + "." + std::string(controlName);
}

const std::string& TTextTemplates::Remember(const std::string& key, std::string_view text) {
    // try_emplace leaves an existing entry untouched, so the first text wins and later calls only
    // read it back.
    return texts_.try_emplace(AsciiUpperCase(key), text).first->second;
}

const std::string* TTextTemplates::Find(const std::string& key) const {
    auto it = texts_.find(AsciiUpperCase(key));
    return it == texts_.end() ? nullptr : &it->second;
}

std::string ApplyTextRule(TTextTemplates& templates, const std::string& key,
                          std::string_view currentText,
                          const std::optional<std::string>& translation, bool languageActive,
                          const ScriptVariables& vars) {
    // With an active translation, the translation is expanded every time, even when a different
    // text was stored first.
    const bool translated = languageActive && translation.has_value();
    const std::string& stored = templates.Remember(key, translated ? *translation : currentText);
    return vars.ExpandText(translated ? *translation : stored);
}

}  // namespace qv
