// The engine message table and message files, the language name table, the
// translation files and their lookups, the choice of the setup language, and
// "Localization Variable" in a run.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "EngineMessages.h"
#include "LanguageChoice.h"
#include "LanguageTable.h"
#include "MessageFile.h"
#include "RunFixture.h"
#include "Translations.h"

namespace qv {
namespace {

using namespace test;

// Slots are numbered from 1 to 126, and several of them hold the empty text. Slot numbers outside
// that range, such as 0 and 127, also give an empty string.
TEST(EngineMessages, BuiltInTextsSitInTheirSlots) {
    const struct {
        int slot;
        const char* text;
    } cases[] = {
        {1,
         "Please install the common controls update from Microsoft before attempting to "
         "install this product."},
        {2, "Setup resource not found"},
        {20, "Runtime error in setup script:"},
        {24,
         "Quorvane is preparing the Quorvane Wizard which will install this application. "
         "Please wait."},
        {27, " Proxy Information (optional) "},
        {54, ""},
        {87, "Accept ranges"},
        {90, "Please select the language to use during the installation:"},
        {91, ""},
        {111, ""},
        {112, "Unable to play Flash movie"},
        {126, "<no version information>"},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineMessage(c.slot), c.text) << c.slot;
    EXPECT_EQ(EngineMessage(0), "");
    EXPECT_EQ(EngineMessage(127), "");
}

// A block of 126 lines: slot n reads "<prefix> n".
std::string Block(const std::string& prefix, int lines = kEngineMessageCount) {
    std::string text;
    // Every line ends in CR LF; passing fewer lines than kEngineMessageCount builds the cut-short
    // blocks the damage tests need.
    for (int slot = 1; slot <= lines; ++slot) text += prefix + " " + std::to_string(slot) + "\r\n";
    return text;
}

// A message file is one block without a heading, followed by sections made of a language-name line
// and a full block. The section whose name matches the user's language, ignoring case, wins, and
// otherwise the last section is used. A file without sections uses its only block with language
// "". An empty file yields no table, so the table in force stays.
TEST(MessageFile, TheUsersSectionOrTheLastOneIsUsed) {
    const std::string file = Block("en") + "German\r\n" + Block("de") + "french\r\n" + Block("fr");
    const struct {
        std::string text, user;
        const char* slot20;  // nullptr: the table in force stays
        const char* language;
    } cases[] = {
        {Block("en"), "German", "en 20", ""},  // no sections
        {file, "German", "de 20", "German"},   // first section matches
        {file, "FRENCH", "fr 20", "french"},   // case ignored
        {file, "Italian", "fr 20", "french"},  // no match: the last one
        {Block("en") + "German\n" + Block("de"), "English", "de 20", "German"},
        {"", "German", nullptr, ""},  // empty file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const TMessageFileResult r = ParseMessageFile(c.text, c.user, DefaultEngineMessages());
        EXPECT_EQ(r.error, "");
        ASSERT_EQ(r.table.has_value(), c.slot20 != nullptr);
        if (!c.slot20) continue;
        // Index 19 holds slot 20, the run-time error heading.
        EXPECT_EQ((*r.table)[19], c.slot20);
        EXPECT_EQ(r.language, c.language);
        EXPECT_EQ((*r.table)[94], "") << "slots 91 to 111 are ignored";
    }
}

TEST(MessageFile, DamagedFilesChangeNothingAndSayWhy) {
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"first block cut short", Block("en", 100), "the first block ends after 100 of 126"},
        {"first block one line long", Block("en", 127) + Block("x", 126),
         "line 127 should name a language but holds \"en 127\""},
        {"section cut short", Block("en") + "German\r\n" + Block("de", 125),
         "the block of German ends after 125 of 126"},
        {"unknown heading", Block("en") + "Klingon\r\n" + Block("tlh"),
         "line 127 should name a language but holds \"Klingon\""},
        {"a later section damaged", Block("en") + "German\r\n" + Block("de") + "French\r\n",
         "the block of French ends after 0 of 126"},
        {"NUL byte", Block("en").insert(40, std::string(1, '\0')),
         "line 7 holds the control character 0"},
        {"escape code", "Runtime\x1b[31m\r\n" + Block("en"),
         "line 1 holds the control character 27"},
        {"UTF-16 file", "\xFF\xFE" + Block("en"), "saved as Unicode"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Block("en"), "saved as Unicode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TMessageFileResult r = ParseMessageFile(c.text, "German", DefaultEngineMessages());
        EXPECT_FALSE(r.table.has_value());
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

// FormatMessageFile writes the default block and then one headed section per entry. Parsed back
// with an empty fallback table, German gets its own text. French has no section, so it falls back
// to the last section, English.
TEST(MessageFile, FormattedFileReadsBack) {
    TMessageTable german = DefaultEngineMessages();
    german[19] = "Laufzeitfehler im Setup-Skript:";
    const std::string file = FormatMessageFile(
        DefaultEngineMessages(), {{"German", german}, {"English", DefaultEngineMessages()}});
    EXPECT_EQ((*ParseMessageFile(file, "German", {}).table)[19], "Laufzeitfehler im Setup-Skript:");
    EXPECT_EQ((*ParseMessageFile(file, "French", {}).table)[19], "Runtime error in setup script:");
}

// Names are looked up ignoring case. A name that is not in the table, or an empty one, gives 1033,
// and "Original" is not a known language.
TEST(LanguageTable, NamesAndIdentifiers) {
    EXPECT_EQ(LanguageName(1031), "German");
    EXPECT_EQ(LanguageName(2070), "Portugese (Portugal)");
    EXPECT_EQ(LanguageId("portugese (brazil)"), 1046);
    EXPECT_EQ(LanguageId("CHINESE (PRC)"), 2052);
    EXPECT_EQ(LanguageId("Klingon"), 1033);
    EXPECT_EQ(LanguageId(""), 1033);
    EXPECT_TRUE(IsKnownLanguage("basque"));
    EXPECT_FALSE(IsKnownLanguage("Original"));
}

// The callback supplies the system's name for an identifier the table lacks, and its answer is
// used only when it is itself a table name. So Hindi, an unknown identifier that gets an empty
// answer, and a call without the callback all end at "English".
TEST(LanguageTable, IdentifiersOutsideTheTableGoByTheSystemsName) {
    static const std::map<int, std::string> system = {
        {2057, "English"}, {2055, "German"}, {1081, "Hindi"}};
    auto name = [](int id) {
        auto it = system.find(id);
        return it == system.end() ? std::string() : it->second;
    };
    EXPECT_EQ(LanguageName(2057, name), "English");
    EXPECT_EQ(LanguageName(2055, name), "German");
    EXPECT_EQ(LanguageName(1081, name), "English");  // a language without a table name
    EXPECT_EQ(LanguageName(9999, name), "English");
    EXPECT_EQ(LanguageName(2055), "English");  // without the system's help
}

// Hex digits are accepted in either case, so "0c0a" is 0x0C0A = 3082. Empty text, a non-hex
// character, the five-digit "10000" and a leading sign all give 0.
TEST(LanguageTable, LocaleIdentifierText) {
    const struct {
        const char* text;
        int id;
    } cases[] = {{"0407", 1031}, {"0409", 1033}, {"0c0a", 3082}, {"0C0A", 3082},
                 {"", 0},        {"04x7", 0},    {"10000", 0},   {"-409", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseLanguageIdText(c.text), c.id) << c.text;
}

// Three commands: {A} has two localizable texts, {B} one, a variable key one;
// then a dialog text of the page "Welcome".
struct TranslationData {
    // The object under test; Load hands it the four files below.
    TTranslations t;
    // Key file, one line per localizable text. Two lines share {A}, so the ordinal picks the first
    // or the second of them. The fourth key wraps a variable name in MARLOCK$...$MARLOCK, and the
    // fifth names a dialog label.
    std::string keys = "{A}\r\n{A}\r\n{B}\r\nMARLOCK$GREETING$MARLOCK\r\nLabel1\r\n";
    // Map file, parallel to the keys; it is empty except for the page name that belongs to the
    // dialog label.
    std::string map = "\r\n\r\n\r\n\r\nWelcome\r\n";
    // Texts as they were when the translation was made; NewOnly compares against them to notice
    // later changes.
    std::string original = "Name\r\nHello $USER$\r\nTarget\r\nGood day\r\n\r\n";
    // Language file, parallel to the keys; #V# marks where the expander used by Tr inserts v1.
    std::string german = "Name de\r\nHallo $USER$ #V#\r\nZiel\r\nGuten Tag\r\nWillkommen\r\n";

    // Returns the load errors; an empty list means the four files lined up.
    std::vector<std::string> Load() { return t.Assign(keys, map, original, german); }
    // The expander passed in replaces #V# with v1, so a result shows whether the translated text
    // went through expansion.
    std::string Tr(std::string_view value, std::string_view key, int ordinal,
                   TLocMode mode = TLocMode::All) const {
        return t.TranslateParameter(value, key, ordinal, mode, [](std::string_view s) {
            std::string r(s);
            if (auto at = r.find("#V#"); at != std::string::npos) r.replace(at, 3, "v1");
            return r;
        });
    }
};
// Combines gtest's Test with the data so that TEST_F bodies can call Load and Tr directly.
struct TranslationFixture : ::testing::Test, TranslationData {};

// All translates by key and ordinal whatever the current text is. NewOnly translates only when the
// current text equals the original exactly, so a text changed after translation keeps its new
// wording. VarsOnly translates only keys of the MARLOCK$name$MARLOCK form, ignoring the case of
// the name. An ordinal of 0, an ordinal past the key's entries, or an unknown key returns the text
// unchanged.
TEST_F(TranslationFixture, ParametersByKeyAndOrdinal) {
    ASSERT_EQ(Load(), std::vector<std::string>{});
    const struct {
        const char* value;
        const char* key;
        int ordinal;
        TLocMode mode;
        const char* expected;
    } cases[] = {
        {"Name", "{A}", 1, TLocMode::All, "Name de"},
        {"Hello $USER$", "{a}", 2, TLocMode::All, "Hallo $USER$ v1"},  // key case ignored
        {"Target", "{B}", 1, TLocMode::All, "Ziel"},
        {"Other", "{B}", 1, TLocMode::All, "Ziel"},       // All: the text need not match
        {"Other", "{B}", 1, TLocMode::NewOnly, "Other"},  // changed after translation
        {"Target", "{B}", 1, TLocMode::NewOnly, "Ziel"},
        {"target", "{B}", 1, TLocMode::NewOnly, "target"},  // the original compares exactly
        {"Target", "{B}", 1, TLocMode::VarsOnly, "Target"},
        {"Good day", "MARLOCK$greeting$MARLOCK", 1, TLocMode::VarsOnly, "Guten Tag"},
        {"x", "{C}", 1, TLocMode::All, "x"},  // no such key
        {"x", "{B}", 0, TLocMode::All, "x"},
        {"x", "{B}", 9, TLocMode::All, "x"},  // past the end of the files
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tr(c.value, c.key, c.ordinal, c.mode), c.expected) << c.key << " " << c.ordinal;
}

// A dialog text is found by its page name from the map and its label from the key file, both
// compared ignoring case. A label the files lack gives nullopt instead of a text.
TEST_F(TranslationFixture, DialogTexts) {
    Load();
    EXPECT_EQ(t.TranslateDialogText("welcome", "LABEL1"), "Willkommen");
    EXPECT_EQ(t.TranslateDialogText("Welcome", "Label2"), std::nullopt);
}

// Mode names are compared ignoring case; an empty text together with false gives NewOnly.
TEST(LocMode, FromTheCompilerVariable) {
    EXPECT_EQ(ParseLocMode("", false), TLocMode::NewOnly);
    EXPECT_EQ(ParseLocMode("newonly", true), TLocMode::NewOnly);
    EXPECT_EQ(ParseLocMode("VarsOnly", true), TLocMode::VarsOnly);
    EXPECT_EQ(ParseLocMode("ALL", true), TLocMode::All);
}

// Each damaged set of files yields exactly one load error. When the language file is cut short,
// padded or unreadable, nothing is translated and {A} stays "Name". A short map file still lets
// the All mode translate.
TEST_F(TranslationFixture, DamagedFilesLeaveTextsUntranslated) {
    const struct {
        const char* what;
        std::function<void(TranslationData&)> damage;
        const char* error;
        const char* nameText;  // what {A} ordinal 1 gives afterwards
    } cases[] = {
        {"language file cut short", [](auto& f) { f.german = "Name de\r\nHallo\r\n"; },
         "the language file has 2 entries, but the key file has 5", "Name"},
        {"language file one entry too many", [](auto& f) { f.german += "extra\r\n"; },
         "has 6 entries", "Name"},
        {"invalid text", [](auto& f) { f.german[3] = '\0'; }, "control character 0", "Name"},
        {"Unicode language file", [](auto& f) { f.german = "\xFF\xFE" + f.german; },
         "saved as Unicode", "Name"},
        // Without the original texts only the check of NEWONLY fails.
        {"original file cut short", [](auto& f) { f.original = "Name\r\n"; },
         "translations.Original has 1 entries", "Name de"},
        {"map cut short", [](auto& f) { f.map = "\r\n"; }, "translations.Map has 1", "Name de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for every case, so the damage from one case does not reach the next.
        TranslationData f;
        c.damage(f);
        const auto errors = f.Load();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(f.Tr("Name", "{A}", 1), c.nameText);
    }
}

// Absent files are not errors: Assign reports nothing and every text comes back unchanged, even
// when only the key file is present, and no expander is called for that.
TEST(Translations, MissingFilesTranslateNothing) {
    TTranslations t;
    EXPECT_TRUE(t.Assign(std::nullopt, std::nullopt, std::nullopt, std::nullopt).empty());
    EXPECT_EQ(t.TranslateParameter("a", "{A}", 1, TLocMode::All, nullptr), "a");
    EXPECT_TRUE(t.Assign(std::string("{A}\r\n"), std::nullopt, std::nullopt, std::nullopt).empty());
    EXPECT_EQ(t.TranslateParameter("a", "{A}", 1, TLocMode::All, nullptr), "a");
}

// Only translations.German and translations.English survive, in list order. The Map and Original
// files, a name with a further dot, an empty language and a different prefix all yield no
// language.
TEST(LanguageChoice, OfferedLanguagesFollowTheFileList) {
    EXPECT_EQ(OfferedLanguages({"translations.German", "translations.Map", "TRANSLATIONS.ORIGINAL",
                                "translations.shared.x", "translations.English", "translations.",
                                "other.German"}),
              (std::vector<std::string>{"German", "English"}));
}

// Accepted names contain no path separators or drive colon, are not a lone dot or two dots, and do
// not end in a dot or a space. They hold no wildcard or control character and are at most 64
// characters long. A byte above 127 from a code page is allowed.
TEST(LanguageChoice, OnlyPlainNamesAreLanguages) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"German", true},
        {"Chinese (Simplified)", true},
        {"Portugu\xEAs", true},  // a code page's letter
        {"", false},
        {"..", false},
        {".", false},
        {"..\\..\\x", false},  // out of the support folder
        {"../x", false},
        {"C:x", false},      // a drive, or a stream with a name
        {"German.", false},  // Windows drops the dot: another file
        {"German ", false},
        {"Ger*man", false},
        {"Ger\tman", false},
        {"German\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainLanguageName(c.name), c.plain);
    }
    EXPECT_TRUE(IsPlainLanguageName(std::string(64, 'a')));
    EXPECT_FALSE(IsPlainLanguageName(std::string(65, 'a')));
    // The length-7 string keeps its embedded NUL, which must reject the name instead of cutting it
    // short.
    EXPECT_FALSE(IsPlainLanguageName(std::string("Ger\0man", 7)));
}

// The form appears only when the package is translated and askLanguage is set, and it lists
// English and German in file order. The preselection is the user's language if offered (ignoring
// case), else the default, else the first entry. A silent run takes the preselection without the
// form, and Cancel returns it with cancelled set. Maintenance or a patch beside the package reuses
// the stored language when it is a plain name, and otherwise the default.
TEST(LanguageChoice, Cases) {
    const std::vector<std::string> files = {"translations.Map", "translations.English",
                                            "translations.German", "translations.Original"};
    struct Case {
        const char* what;
        TLanguageChoiceInput in;
        std::optional<std::string> answer;  // what the form gives (nullopt: Cancel)
        bool formShown;
        size_t preselected;
        const char* language;
        bool cancelled;
    };
    // Baseline input: translated, both languages offered, English as default and user language,
    // form enabled. Each case changes only what it tests.
    auto input = [&](auto change) {
        TLanguageChoiceInput in;
        in.translated = true;
        in.fileNames = files;
        in.defaultLanguage = "English";
        in.askLanguage = true;
        in.userLanguage = "English";
        change(in);
        return in;
    };
    const Case cases[] = {
        {"not translated", input([](auto& in) { in.translated = false; }), "German", false, 0, "",
         false},
        {"default, no form", input([](auto& in) { in.askLanguage = false; }), "German", false, 0,
         "English", false},
        {"default not offered", input([](auto& in) {
             in.askLanguage = false;
             in.defaultLanguage = "French";
         }),
         "German", false, 0, "", false},
        {"form, user's language preselected", input([](auto& in) { in.userLanguage = "german"; }),
         "German", true, 1, "German", false},
        {"form, default preselected", input([](auto&) {}), "English", true, 0, "English", false},
        {"form, the user picks", input([](auto&) {}), "German", true, 0, "German", false},
        {"form, first entry without default", input([](auto& in) { in.defaultLanguage = "Dutch"; }),
         "English", true, 0, "English", false},
        {"cancelled", input([](auto&) {}), std::nullopt, true, 0, "English", true},
        {"silent: the preselection", input([](auto& in) {
             in.silent = true;
             in.userLanguage = "German";
         }),
         std::nullopt, false, 0, "German", false},
        {"maintenance: stored language", input([](auto& in) {
             in.maintenance = true;
             in.storedLanguage = "German";
         }),
         std::nullopt, false, 0, "German", false},
        {"maintenance: a stored path is no language", input([](auto& in) {
             in.maintenance = true;
             in.storedLanguage = "..\\..\\Windows\\win";
         }),
         std::nullopt, false, 0, "English", false},
        {"patch: a stored path is no language", input([](auto& in) {
             in.patchBeside = true;
             in.storedLanguage = "C:\\x";
         }),
         std::nullopt, false, 0, "English", false},
        {"maintenance without stored language", input([](auto& in) { in.maintenance = true; }),
         std::nullopt, false, 0, "English", false},
        {"patch beside the package", input([](auto& in) {
             in.patchBeside = true;
             in.storedLanguage = "German";
         }),
         std::nullopt, false, 0, "German", false},
        {"only the map", input([](auto& in) { in.fileNames = {"translations.Map"}; }), "German",
         false, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        // 99 marks a preselection that the callback never set.
        size_t preselected = 99;
        const TLanguageChoice choice =
            ChooseLanguage(c.in, [&](const std::vector<std::string>& names, size_t pre) {
                shown = true;
                preselected = pre;
                EXPECT_EQ(names, (std::vector<std::string>{"English", "German"}));
                return c.answer;
            });
        EXPECT_EQ(shown, c.formShown);
        if (c.formShown) {
            EXPECT_EQ(preselected, c.preselected);
        }
        EXPECT_EQ(choice.language, c.language);
        EXPECT_EQ(choice.cancelled, c.cancelled);
    }
}

// A host whose translation records the key and marks the text with the ordinal.
struct TranslatingHost : RecordingHost {
    // Every key the run asked the host to translate, in order.
    std::vector<std::string> keys;
    // Prefixes the ordinal so the result shows that the host translated the text and under which
    // ordinal.
    std::string TranslateParameter(std::string_view text, std::string_view key,
                                   int ordinal) override {
        keys.emplace_back(key);
        return std::to_string(ordinal) + ":" + std::string(text);
    }
};

// Before LANGUAGE is set, Localization Variable stores the expanded text untranslated, and a
// $-wrapped name loses its dollar signs. After LANGUAGE = German it asks the host under the key
// MARLOCK$name$MARLOCK, with the name as written. It then stores the answer under the upper-cased
// name, here "1:Bye you".
TEST(LocalizationVariable, TranslatesUnderTheVariablesKeyOnlyWithALanguage) {
    TVariableManager store;
    ScriptVariables vars{store};
    TranslatingHost host;
    TDispatchTable dispatch;
    RegisterDataCommands(dispatch);
    RegisterLocalizationCommands(dispatch);
    const TScriptImage image = RoundTrip(MakeImage({
        Set("WHO", "you"),
        Cmd("Localization Variable", {"$GREETING$", "Hello $WHO$"}),
        Set("LANGUAGE", "German"),
        Cmd("Localization Variable", {"Farewell", "Bye $WHO$"}),
    }));
    // 0 is the exit code of a run that ended without an error.
    EXPECT_EQ(RunScript(image, vars, host, dispatch, "C:\\s\\setup.msi"), 0);
    EXPECT_EQ(vars.GetVariable("GREETING"), "Hello you");
    EXPECT_EQ(vars.GetVariable("FAREWELL"), "1:Bye you");
    // Set Variable translates too (its value is text 1 under the command's identifier).
    EXPECT_EQ(host.keys, (std::vector<std::string>{"MARLOCK$Farewell$MARLOCK"}));
    EXPECT_TRUE(host.errors.empty());
}

// SetEngineMessages changes a table the whole process shares. The defaults are therefore restored
// right after the run, before any ASSERT can return early, so later tests see the built-in texts
// again.
TEST(EngineMessages, TheRunTimeErrorBoxSpeaksTheLoadedLanguage) {
    TMessageTable german = DefaultEngineMessages();
    // Slots count from 1, so slot kMsgRuntimeErrorScript sits at index kMsgRuntimeErrorScript - 1.
    german[kMsgRuntimeErrorScript - 1] = "Laufzeitfehler im Setup-Skript:";
    SetEngineMessages(german);
    ScriptRunFixture f;
    f.Run({Cmd("Mathematics", {"1", "0", "3", "R"})});  // division by zero
    SetEngineMessages(DefaultEngineMessages());
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_EQ(f.host.errors[0].rfind("Laufzeitfehler im Setup-Skript:\r\rSource File: setup", 0),
              0u)
        << f.host.errors[0];
}

}  // namespace
}  // namespace qv
