// The engine-wide text templates of dialog controls: the designed caption (or its
// translation) of each control, stored the first time a dialog is prepared and
// kept for the run, so that every later preparation shows the variables' current
// values in the designed text ("$TITLE$ Setup").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class ScriptVariables;

class TTextTemplates {
  public:
    // The key of a control: "<dialog hint>.<control name>" (for the dialog form
    // itself the control name is the dialog hint).
    static std::string KeyOf(std::string_view dialogHint, std::string_view controlName);

    // Stores the text under the key unless the key has one; returns the stored one.
    const std::string& Remember(const std::string& key, std::string_view text);
    // The stored text, nullptr when the key was never seen.
    const std::string* Find(const std::string& key) const;

  private:
    std::map<std::string, std::string> texts_;  // keys upper-cased
};

// The text rule of a control: the first time, its current text (or the
// translation, when a language is active and one exists) becomes its template;
// the text shown is the translation (language active) or the template, expanded.
std::string ApplyTextRule(TTextTemplates& templates, const std::string& key,
                          std::string_view currentText,
                          const std::optional<std::string>& translation, bool languageActive,
                          const ScriptVariables& vars);

}  // namespace qv
