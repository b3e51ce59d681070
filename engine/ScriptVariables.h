// The script-level variable operations used by the interpreter, the command
// handlers, the dialogs and the worker threads, on top of the variable store.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "VariableManager.h"

namespace qv {

// The origin that may overwrite a variable that the command line set.
inline constexpr std::string_view kOriginInjectOverride = "Inject Override Command Line";

class ScriptVariables {
  public:
    explicit ScriptVariables(TVariableManager& store) : store_(store) {}

    TVariableManager& Store() { return store_; }

    // Silent runs protect the names of the command line's overrides.
    void SetSilent(bool silent) { silent_.store(silent); }
    bool Silent() const { return silent_.load(); }
    // Name, value, name, value, ...; names are kept in upper case. Set at start-up.
    void SetOverrideList(std::vector<std::string> nameValuePairs);
    const std::vector<std::string>& OverrideList() const { return overrides_; }
    // Each override in order, created or assigned with the origin that passes the protection.
    void InjectOverrides();

    std::string GetVariable(std::string_view name) const { return store_.GetValue(name); }
    bool IsDefined(std::string_view name) const { return store_.Exists(name); }
    void SetVariable(std::string_view name, std::string_view value, std::string_view origin);
    // The result of a command: a missing variable is first created empty under
    // its name in upper case; then the value is written as SetVariable would.
    void SetResultVariable(std::string_view name, std::string_view value, std::string_view origin);
    // True while a setup language is selected (LANGUAGE is not empty). Reads the
    // variable again only after it was written; for the interpreter's thread.
    bool LanguageActive();

    std::string ExpandText(std::string_view text) const { return store_.Expand(text); }
    std::string ExpandQuotedText(std::string_view text) const { return store_.ExpandQuoted(text); }
    // Expands, then folds each pair of backslashes into one; a leading "\\" stays.
    std::string ExpandPath(std::string_view text) const;

    bool IsDefinedReference(std::string_view text, bool literalAllowed) const;

    // All variables as one comma text, and back (Restore clears the store first).
    std::string SnapshotVariables() const;
    void RestoreVariables(std::string_view text);

  private:
    // Whether a script-level write of the name goes through (silent runs protect overrides).
    bool Writable(std::string_view name, std::string_view origin) const;

    TVariableManager& store_;
    int languageWatch_ = -1;
    uint32_t languageVersion_ = 0;
    bool languageActive_ = false;
    std::atomic<bool> silent_{false};
    std::vector<std::string> overrides_;
};

// "Set Variable: NAME$ZEPH$ZEPH$TRUE | value" sets NAME and keeps it between runs.
inline constexpr std::string_view kRememberMarker = "$ZEPH$ZEPH$";

// The name of a text that is exactly one reference ("$NAME$"), else empty.
std::string ReferenceName(std::string_view text);
bool TextToBool(std::string_view text);
std::string BoolToText(bool value);
// Folds each pair of backslashes into one (one pass), keeping a leading "\\".
std::string FoldPathBackslashes(std::string_view path);

// Comma text of the engine's records: items with blanks, control characters,
// commas or double quotes are quoted with inner quotes doubled.
std::string JoinCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(std::string_view text);
// The same with another delimiter, which is then quoted instead of the comma.
std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter);

}  // namespace qv
