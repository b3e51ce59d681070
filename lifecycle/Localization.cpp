/*
 * Ties the engine messages and the setup's translation files to a language. At start-up a message
 * file is applied for the user's Windows language. Before the first command, ChooseLanguage picks
 * the setup language and registers the instance in a file-wide pointer, so that If, Else If, While
 * and Until conditions translate through it until that instance is destroyed. Before each command,
 * Refresh watches LANGUAGE and loads the translation and shared message files of each newly named
 * language into the TTranslations that later parameter and dialog lookups read.
 */
#include "Localization.h"

#include <windows.h>

#include <cstdio>

#include "Condition.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "LanguageChoice.h"
#include "LanguageForm.h"
#include "LanguageTable.h"
#include "MessageFile.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WholeFile.h"
#include "WideFiles.h"

namespace qv {

namespace {

// The conditions of If, Else If, While and Until translate through this run's
// localization.
const TLocalization* g_active = nullptr;

// With no active instance, the condition text is returned unchanged.
std::string TranslateCondition(std::string_view text, std::string_view key, int ordinal) {
    return g_active ? g_active->TranslateParameter(text, key, ordinal) : std::string(text);
}

// Only files are listed; directories matching the pattern are skipped, and an unmatched pattern
// gives an empty list.
std::vector<std::string> FilesMatching(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

// The first line of a text file; nullopt when it cannot be read.
std::optional<std::string> FirstLine(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    // At most 511 bytes are read, so a longer first line is cut short. An empty file gives an
    // empty string, not nullopt.
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string line(buf, n);
    // With no line break, find_first_of returns npos and the whole read text is kept.
    line = line.substr(0, line.find_first_of("\r\n"));
    return line;
}

}  // namespace

int UserLanguageId(bool defaultLanguage) {
    char buf[16] = {};
    const LCTYPE type = defaultLanguage ? LOCALE_IDEFAULTLANGUAGE : LOCALE_ILANGUAGE;
    // The locale gives the identifier as hexadecimal text. A failing call and unparsable text both
    // end as 0.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf)) return 0;
    return ParseLanguageIdText(buf);
}

std::string SystemLanguageName(int languageId) {
    // The lambda captures nothing, so it converts to the plain function pointer that LanguageName
    // takes. A failed system lookup returns an empty name, which matches no table row.
    return LanguageName(languageId, [](int id) {
        char buf[128] = {};
        const LCID lcid = MAKELCID(static_cast<LANGID>(id), SORT_DEFAULT);
        if (!GetLocaleInfoA(lcid, LOCALE_SENGLANGUAGE, buf, sizeof buf)) return std::string();
        return std::string(buf);
    });
}

std::string LoadMessageFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    // An unreadable file yields an empty string, meaning nothing changed and there is nothing to
    // report.
    return bytes ? ApplyMessageFile(*bytes, path) : std::string();
}

// Loading and choosing a language happen once or rarely: [[gnu::cold]] has them
// built for size in this file built for speed (qv_speed_critical); the refresh
// and the translation of parameters are not.
[[gnu::cold]] std::string ApplyMessageFile(std::string_view bytes, const std::string& name) {
    // The messages in force seed the table, so slots that ApplyBlock skips keep their current
    // text.
    TMessageTable inForce;
    for (int slot = 1; slot <= kEngineMessageCount; ++slot)
        inForce[static_cast<size_t>(slot - 1)] = EngineMessage(slot);
    TMessageFileResult r =
        ParseMessageFile(bytes, SystemLanguageName(UserLanguageId(false)), inForce);
    // An empty file gives neither a table nor an error, so nothing changes silently.
    if (r.table) SetEngineMessages(*r.table);
    return r.error.empty() ? std::string()
                           : "Message file \"" + name + "\" not used (" + r.error +
                                 "): the engine messages stay as they were";
}

[[gnu::cold]] TLocalization::TLocalization(std::string supportFolder,
                                           const std::string& packagePath,
                                           const TScriptImage& image)
    : supportFolder_(std::move(supportFolder)), image_(image) {
    // Both searches fall back to the whole name when the character is absent: find_last_of's npos
    // plus 1 wraps to 0. For example, "C:\dist\setup.exe" gives "setup".
    const std::string name = packagePath.substr(packagePath.find_last_of('\\') + 1);
    packageBaseName_ = name.substr(0, name.rfind('.'));
}

[[gnu::cold]] TLocalization::~TLocalization() {
    // Only the active instance clears the global, so destroying an older instance does not undo a
    // newer one's registration.
    if (g_active != this) return;
    g_active = nullptr;
    SetConditionTranslator(nullptr);
}

[[gnu::cold]] std::string TLocalization::ChooseLanguage(ScriptVariables& vars, TRunHost& host,
                                                        bool& cancelled) {
    g_active = this;
    SetConditionTranslator(&TranslateCondition);
    // Resetting the marker makes the next Refresh load the language even when it equals one loaded
    // before.
    loaded_ = "ZILCH";

    TLanguageChoiceInput in;
    // Translation files are listed only when the script's keys file exists beside them.
    in.translated = win::PathExists(supportFolder_ + image_.ScriptTitle + filename::kKeysExtension);
    if (in.translated)
        in.fileNames = FilesMatching(supportFolder_ + filename::kTranslationsPrefix + "*");
    in.defaultLanguage = image_.DefaultLanguage;
    in.askLanguage = image_.AskLanguage;
    in.maintenance = TextToBool(vars.GetVariable(var::MAINTENANCE));
    in.patchBeside = win::PathExists(supportFolder_ + packageBaseName_ + filename::kPatchExtension);
    in.silent = vars.Silent();
    in.userLanguage = SystemLanguageName(UserLanguageId(true));
    const std::string cache = vars.GetVariable(var::ENGINECACHE);
    // The stored language is read only when ENGINECACHE is set; an unreadable file leaves it
    // nullopt.
    if (!cache.empty()) in.storedLanguage = FirstLine(StoredLanguageFile(cache));

    const TLanguageChoice choice = qv::ChooseLanguage(in, ShowLanguageForm);
    cancelled = choice.cancelled;
    if (cancelled) host.Log("    Language selection cancelled");
    return choice.language;
}

void TLocalization::Refresh(ScriptVariables& vars, TRunHost& host) {
    TVariableManager& store = vars.Store();
    // LANGUAGE is read again only after a write to it.
    if (languageWatch_ < 0) {
        // The watch is registered on the first call, so that first call always reads LANGUAGE.
        languageWatch_ = store.Watch(var::LANGUAGE);
    } else if (store.WatchVersion(languageWatch_) == languageVersion_) {
        return;
    }
    languageVersion_ = store.WatchVersion(languageWatch_);
    const std::string language = vars.GetVariable(var::LANGUAGE);
    // An empty LANGUAGE, or the one already loaded, loads nothing.
    if (language.empty() || language == loaded_) return;
    loaded_ = language;
    LoadLanguage(host, language);
    // Any re-read that this write triggers stops at the loaded_ comparison.
    vars.SetVariable(var::LANGUAGE, language, "Initialization");
}

[[gnu::cold]] void TLocalization::LoadLanguage(TRunHost& host, const std::string& language) {
    // Each error is logged on one line, and the message file is still loaded after translation
    // errors.
    for (const std::string& error :
         translations_.Load(supportFolder_, image_.ScriptTitle, language))
        host.Log("    " + OneLine(error));
    const std::string messages = supportFolder_ + filename::kSharedTranslationsPrefix + language;
    if (const std::string error = LoadMessageFile(messages); !error.empty())
        host.Log("    " + OneLine(error));
}

std::string TLocalization::TranslateParameter(std::string_view text, std::string_view key,
                                              int ordinal) const {
    // LOCMODE is expanded on every call. The flag passed tells ParseLocMode whether the expansion
    // changed the text at all.
    const std::string mode = ExpandCompilerVariables(image_, "#LOCMODE#");
    const TLocMode locMode = ParseLocMode(mode, mode != "#LOCMODE#");
    return translations_.TranslateParameter(
        text, key, ordinal, locMode,
        [this](std::string_view t) { return ExpandCompilerVariables(image_, t); });
}

std::optional<std::string> TLocalization::TranslateDialogText(std::string_view key,
                                                              std::string_view control) const {
    return translations_.TranslateDialogText(key, control);
}

}  // namespace qv
