/*
 * Provides the script-level variable operations on a shared TVariableManager, plus free helpers
 * for references, booleans, path backslashes and comma text. Writes go through SetVariable or
 * SetResultVariable. Both first drop a value that only references the variable itself, then ask
 * Writable, so in a silent run the names given to SetOverrideList can be changed only under the
 * inject origin. SetOverrideList has to run before InjectOverrides. LanguageActive caches its
 * LANGUAGE check behind a store watch. SnapshotVariables and RestoreVariables carry the whole
 * store through JoinCommaText and SplitCommaText.
 */
#include "ScriptVariables.h"

#include "ExternalNames.h"
#include "TextUtil.h"

namespace qv {

// What runs once per run is marked [[gnu::cold]]: built for size in this file
// built for speed (qv_speed_critical).
[[gnu::cold]] void ScriptVariables::SetOverrideList(std::vector<std::string> nameValuePairs) {
    // Only even positions hold names; values keep their case.
    for (size_t i = 0; i < nameValuePairs.size(); i += 2)
        nameValuePairs[i] = AsciiUpperCase(nameValuePairs[i]);
    overrides_ = std::move(nameValuePairs);
}

[[gnu::cold]] void ScriptVariables::InjectOverrides() {
    // The bound i + 1 < size skips a trailing name that has no value.
    for (size_t i = 0; i + 1 < overrides_.size(); i += 2)
        SetVariable(overrides_[i], overrides_[i + 1], kOriginInjectOverride);
}

namespace {

// A variable is never stored holding a reference to itself alone.
std::string_view WithoutSelfReference(std::string_view name, std::string_view value) {
    // Example: name "DIR" with value "$DIR$" has size 5 = 3 + 2, '$' at both ends and a matching
    // inner name, so an empty value is stored instead.
    if (value.size() == name.size() + 2 && value.front() == '$' && value.back() == '$' &&
        SameTextAscii(value.substr(1, name.size()), name))
        return std::string_view();
    return value;
}

}  // namespace

bool ScriptVariables::Writable(std::string_view name, std::string_view origin) const {
    // Outside silent runs, or under the inject origin, every write passes; otherwise any name on
    // the override list is refused. The scan steps by 2 so it compares names only.
    if (!Silent() || origin == kOriginInjectOverride) return true;
    for (size_t i = 0; i < overrides_.size(); i += 2)
        if (SameTextAscii(overrides_[i], name)) return false;  // names are kept in upper case
    return true;
}

void ScriptVariables::SetVariable(std::string_view name, std::string_view value,
                                  std::string_view origin) {
    if (name.empty()) return;
    const std::string_view stored = WithoutSelfReference(name, value);
    if (Writable(name, origin)) store_.SetValue(name, stored);
}

void ScriptVariables::SetResultVariable(std::string_view name, std::string_view value,
                                        std::string_view origin) {
    if (name.empty()) return;
    // Writable is passed to the store instead of skipping the call, so a missing variable is still
    // created even when the value is withheld.
    store_.SetValueCreatingUpper(name, WithoutSelfReference(name, value), Writable(name, origin));
}

bool ScriptVariables::LanguageActive() {
    // The first call registers the watch. Later calls re-read LANGUAGE only when the watch version
    // has moved since the cached answer.
    if (languageWatch_ < 0) {
        languageWatch_ = store_.Watch(var::LANGUAGE);
    } else if (store_.WatchVersion(languageWatch_) == languageVersion_) {
        return languageActive_;
    }
    languageVersion_ = store_.WatchVersion(languageWatch_);
    languageActive_ = !GetVariable(var::LANGUAGE).empty();
    return languageActive_;
}

std::string ScriptVariables::ExpandPath(std::string_view text) const {
    // The process's file functions use the ANSI code page throughout; the Windows
    // build switches them once at start-up.
    return FoldPathBackslashes(ExpandText(text));
}

// A text that is exactly one "$NAME$" reference is tested by its inner name. Otherwise it is true
// when literals are allowed, and if not, the text itself must name a variable.
bool ScriptVariables::IsDefinedReference(std::string_view text, bool literalAllowed) const {
    const std::string name = ReferenceName(text);
    if (!name.empty()) return IsDefined(name);
    return literalAllowed || IsDefined(text);
}

std::string ScriptVariables::SnapshotVariables() const {
    std::vector<std::string> lines;
    store_.GetAll(lines);
    return JoinCommaText(lines);
}

[[gnu::cold]] void ScriptVariables::RestoreVariables(std::string_view text) {
    const std::vector<std::string> items = SplitCommaText(text);
    // Clearing first means variables missing from the snapshot do not survive; an odd final name
    // is restored empty.
    store_.Clear();
    for (size_t i = 0; i < items.size(); i += 2)
        store_.SetValue(items[i], i + 1 < items.size() ? items[i + 1] : std::string());
}

std::string ReferenceName(std::string_view text) {
    if (text.size() < 2 || text.front() != '$' || text.back() != '$') return std::string();
    const std::string_view inner = text.substr(1, text.size() - 2);
    // "$A$B$" holds a '$' inside, so it is not one reference and gives empty; "$$" also gives
    // empty.
    if (inner.find('$') != std::string_view::npos) return std::string();
    return std::string(inner);
}

bool TextToBool(std::string_view text) {
    return SameTextAscii(text, "TRUE") || text == "-1";
}

std::string BoolToText(bool value) {
    return value ? "TRUE" : "FALSE";
}

std::string FoldPathBackslashes(std::string_view path) {
    std::string out;
    out.reserve(path.size() + 1);
    // A path starting with two backslashes gets an extra one, so that folding the first pair still
    // leaves two. For example, \\srv gives \\srv again, while a\\\b (three) gives a\\b.
    if (path.substr(0, 2) == "\\\\") out.push_back('\\');
    for (size_t i = 0; i < path.size(); ++i) {
        out.push_back(path[i]);
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
    }
    return out;
}

namespace {

bool NeedsQuotes(std::string_view item, char delimiter) {
    for (unsigned char c : item)
        if (c <= 32 || c == '"' || c == static_cast<unsigned char>(delimiter)) return true;
    return false;
}

bool IsBlank(char c) {
    // NUL is not counted as blank, so it stays inside an unquoted item.
    return c != '\0' && static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string JoinCommaText(const std::vector<std::string>& items) {
    return JoinDelimitedText(items, ',');
}

std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out.push_back(delimiter);
        const std::string& item = items[i];
        if (!NeedsQuotes(item, delimiter)) {
            out += item;
            continue;
        }
        out.push_back('"');
        for (char c : item) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

// Blanks separate items as commas do: a b,c splits into a, b and c. Inside quotes, a doubled quote
// gives one quote, and an unclosed quote runs to the end.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            while (p < n && !IsBlank(text[p]) && text[p] != ',') item.push_back(text[p++]);
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            // A comma at the very end adds an empty last item, because the loop would otherwise
            // stop without one; "a,,b" gets its empty middle item from the unquoted branch.
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace qv
