/*
 * Builds the files of a translated setup from a compiled script and its translation sections. Run
 * checks the section languages, then, only when [Translation] sections exist, collects the
 * localizable entries and writes the index and language files; the [Messages] sections come last.
 * entries_ is the shared spine: the key, map and original files and every language file hold one
 * CRLF line per entry in the same order, so line n of each describes the same text. Errors are
 * collected with their source line instead of thrown, so one run reports them all.
 */
#include "TranslationWriter.h"

#include <set>

#include "CommandTable.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "LanguageTable.h"
#include "MessageFile.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "Translations.h"

namespace qv {

namespace {

// One entry of the four parallel files.
struct TEntry {
    // key is the command id, the localization variable key or the dialog control; map is the
    // dialog, empty for other texts; original is the script text, empty for dialog texts.
    std::string key, map, original;
    bool dialog = false;
};

class TWriter {
  public:
    TWriter(const TScriptImage& image, const TTranslationSource& source, const std::string& path)
        : image_(image), source_(source), path_(path) {}

    TTranslationFiles Run() {
        CheckLanguages();
        if (!source_.translations.empty()) {
            CollectEntries();
            WriteTranslations();
        }
        WriteMessages();
        return std::move(files_);
    }

  private:
    void Error(size_t line, const std::string& message) {
        files_.errors.push_back(path_ + ":" + std::to_string(line + 1) + ": " + message);
    }

    void CheckLanguages() {
        std::set<std::string> seen;
        // Duplicates are checked within each kind separately, ignoring ASCII case: a language may
        // have one [Translation] and one [Messages] section, but not two of either.
        for (const auto* sections : {&source_.translations, &source_.messages}) {
            seen.clear();
            for (const auto& s : *sections) {
                if (!IsKnownLanguage(s.language))
                    Error(s.line, "\"" + s.language +
                                      "\" is not a language name (see docs/translations.md)");
                if (!seen.insert(AsciiLowerCase(s.language)).second)
                    Error(s.line, "a second section for " + s.language);
            }
        }
        // Title and default language matter only when translation files are written; their errors
        // go on the first translation section's line.
        if (!source_.translations.empty()) {
            if (image_.ScriptTitle.empty())
                Error(source_.translations.front().line,
                      "a translated setup needs a ProductTitle: it names the key file <title>.mtx");
            if (!IsKnownLanguage(image_.DefaultLanguage))
                Error(source_.translations.front().line,
                      "DefaultLanguage \"" + image_.DefaultLanguage + "\" is not a language name");
        }
    }

    // The entries in script order: each command's localizable parameters, each
    // "Localization Variable" text, then the dialog texts.
    void CollectEntries() {
        std::set<std::string> variableKeys;
        for (size_t i = 0; i < image_.CommandCount(); ++i) {
            const std::string& name = image_.CommandNames[i];
            // The key comes from the referenced name, or the raw parameter when it is no
            // reference; a later command with the same key, in any case, adds no entry.
            if (name == "Localization Variable") {
                std::string variable = ReferenceName(GetParameter(image_, i, 1));
                if (variable.empty()) variable = GetParameter(image_, i, 1);
                const std::string key = LocalizationVariableKey(variable);
                if (variableKeys.insert(AsciiLowerCase(key)).second)
                    entries_.push_back({key, "", GetParameter(image_, i, 2)});
                continue;
            }
            const TCommandInfo* row = FindCommand(name);
            if (!row) continue;
            // Each localizable parameter gives its own entry under the command's id, so two such
            // parameters add two lines with the same key.
            for (int k = 1; k <= row->ParameterCount(); ++k)
                if (row->Localizable() & P(k))
                    entries_.push_back({image_.CommandIds[i], "", GetParameter(image_, i, k)});
        }
        // Dialog texts come from the sections, not the script: each dialog and control pair,
        // ignoring ASCII case, is added once, at its first appearance in any section.
        std::set<std::string> dialogs;
        for (const auto& section : source_.translations)
            for (const auto& l : section.lines)
                if (l.dialog &&
                    dialogs.insert(AsciiLowerCase(l.parts[0] + "\n" + l.parts[1])).second)
                    entries_.push_back({l.parts[1], l.parts[0], "", true});
    }

    std::string Lines(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        return text;
    }

    void CheckText(size_t line, const std::string& text) {
        std::string error;
        if (!ReadTranslationLines(text, error)) Error(line, "the text cannot be stored: " + error);
    }

    std::string LanguageFile(const TTranslationSection* section) {
        std::map<std::string, std::string> texts, dialogTexts;
        if (section) {
            std::set<std::string> originals;
            for (const auto& e : entries_) originals.insert(e.original);
            for (const auto& l : section->lines) {
                // The last part is the translation of a text line or the dialog text of a dialog
                // line.
                CheckText(l.line, l.parts.back());
                if (l.dialog) {
                    dialogTexts[AsciiLowerCase(l.parts[0] + "\n" + l.parts[1])] = l.parts[2];
                } else if (!originals.count(l.parts[0])) {
                    Error(l.line, "no localizable text of the script reads \"" + l.parts[0] + "\"");
                } else {
                    texts.emplace(l.parts[0], l.parts[1]);
                }
            }
        }
        std::vector<std::string> lines;
        for (const auto& e : entries_) {
            if (!e.dialog) {
                auto it = texts.find(e.original);
                // An untranslated entry keeps its original text; with no section every text line
                // is the original.
                lines.push_back(it == texts.end() ? e.original : it->second);
                continue;
            }
            auto it = dialogTexts.find(AsciiLowerCase(e.map + "\n" + e.key));
            // A dialog text has no original to fall back on, so a missing one is an error, and an
            // empty line keeps the file aligned with the entries.
            if (it == dialogTexts.end()) {
                const std::string language = section ? section->language : image_.DefaultLanguage;
                Error(section ? section->line : source_.translations.front().line,
                      "the dialog text " + e.map + " | " + e.key + " has no " + language +
                          " text: every language gives every dialog text");
                lines.emplace_back();
            } else {
                lines.push_back(it->second);
            }
        }
        return Lines(lines);
    }

    void WriteTranslations() {
        std::vector<std::string> keys, map, original;
        for (const auto& e : entries_) {
            keys.push_back(e.key);
            map.push_back(e.map);
            original.push_back(e.original);
        }
        // The key file is named after the script title, which CheckLanguages requires.
        files_.resources[image_.ScriptTitle + filename::kKeysExtension] = Lines(keys);
        files_.resources[filename::kTranslationsMap] = Lines(map);
        files_.resources[filename::kTranslationsOriginal] = Lines(original);
        const TTranslationSection* defaultSection = nullptr;
        for (const auto& s : source_.translations)
            if (SameTextAscii(s.language, image_.DefaultLanguage)) defaultSection = &s;
        // A default language without its own section still gets a file, built from the script's
        // own texts.
        if (!defaultSection)
            files_.resources[filename::kTranslationsPrefix +
                             LanguageName(LanguageId(image_.DefaultLanguage))] =
                LanguageFile(nullptr);
        for (const auto& s : source_.translations)
            files_.resources[filename::kTranslationsPrefix + LanguageName(LanguageId(s.language))] =
                LanguageFile(&s);
    }

    TMessageTable MessageTable(const TTranslationSection& section) {
        // Slots the section leaves unset keep the engine's default text; slot 5 is stored at index
        // 4.
        TMessageTable table = DefaultEngineMessages();
        for (const auto& l : section.lines) {
            const auto slot = ParseInt32(l.parts[0]);
            if (!slot || *slot < 1 || *slot > kEngineMessageCount) {
                Error(l.line, "\"" + l.parts[0] + "\" is not a message number from 1 to 126");
            } else if (IsIgnoredMessageSlot(*slot)) {
                Error(l.line, "messages 91 to 111 are not used by the engine");
            } else {
                CheckText(l.line, l.parts[1]);
                table[static_cast<size_t>(*slot - 1)] = l.parts[1];
            }
        }
        return table;
    }

    // The messages of a translated language go to its shared.translations file
    // (loaded when the language is chosen); all of them also go to the message
    // file that start-up reads, which ends with English so that a user whose
    // language has no section there keeps the built-in texts.
    void WriteMessages() {
        if (source_.messages.empty()) return;
        TMessageTable english = DefaultEngineMessages();
        std::vector<std::pair<std::string, TMessageTable>> sections;
        for (const auto& s : source_.messages) {
            const std::string language = LanguageName(LanguageId(s.language));
            const TMessageTable table = MessageTable(s);
            // An English section replaces the default English table instead of adding a section,
            // so English appears once, last.
            if (LanguageId(language) == kEnglishLanguageId)
                english = table;
            else
                sections.emplace_back(language, table);
            // A shared file is written only for a [Messages] language that also has a
            // [Translation] section.
            for (const auto& t : source_.translations)
                if (SameTextAscii(t.language, s.language))
                    files_.resources[filename::kSharedTranslationsPrefix + language] =
                        FormatMessageFile(table, {});
        }
        sections.emplace_back("English", english);
        files_.messageFile = FormatMessageFile(english, sections);
    }

    const TScriptImage& image_;
    const TTranslationSource& source_;
    std::string path_;
    std::vector<TEntry> entries_;
    TTranslationFiles files_;
};

}  // namespace

TTranslationFiles BuildTranslationFiles(const TScriptImage& image, const TTranslationSource& source,
                                        const std::string& sourcePath) {
    return TWriter(image, source, sourcePath).Run();
}

}  // namespace qv
