// The translation files that qvscript makes from a script's [Translation ...] and
// [Messages ...] sections, read back the way the engine reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MessageFile.h"
#include "ScriptCompiler.h"
#include "TextUtil.h"
#include "TranslationWriter.h"
#include "Translations.h"

namespace qv {
namespace {

// Each source of localizable text appears here. Set Variable gives one text, If gives two, Comment
// gives none and the Localization Variable gives its value. German translates three of these plus
// a dialog label, English translates only the label, and German overrides one message. "Guten Tag
// " is quoted so that its trailing space survives.
const std::string kScript = R"([Setup]
ProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}
ProductTitle = Demo
AskLanguage = TRUE
[Script]
Set Variable: A | Hello
If: A | 0 | Hello | FALSE
Comment: not translated
End
Localization Variable: $GREETING$ | Good day
[Translation German]
Hello | Hallo
Good day | "Guten Tag "
@dialog Welcome | Label1 | Willkommen
[Translation English]
@dialog Welcome | Label1 | Welcome
[Messages German]
20 = Laufzeitfehler im Setup-Skript:
)";

// Keeps the compile result next to the translation files, so a test can reach the image's
// CommandIds when it checks what the files refer to.
struct Built {
    CompileResult compiled;
    TTranslationFiles files;
};

// The files are built from the image and the translations the compiler collected even when
// compilation failed, so callers assert compiled.ok() before they trust files.
Built Build(const std::string& source) {
    Built b{CompileScriptSource(source, "demo.qvs"), {}};
    b.files = BuildTranslationFiles(b.compiled.image, b.compiled.translations, "demo.qvs");
    return b;
}

TEST(TranslationWriter, FilesTheEngineReadsBack) {
    const Built b = Build(kScript);
    // The streamed errors[0] is evaluated only when the assertion fails.
    ASSERT_TRUE(b.compiled.ok()) << b.compiled.errors[0];
    ASSERT_TRUE(b.files.ok()) << b.files.errors[0];
    std::vector<std::string> names;
    // The expected names are in byte order, with the uppercase D of Demo.mtx before the lowercase
    // names, so this comparison relies on resources yielding its names sorted. English has no
    // [Messages] section and so gets no shared file.
    for (const auto& [name, bytes] : b.files.resources) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Demo.mtx", "shared.translations.German",
                                               "translations.English", "translations.German",
                                               "translations.Map", "translations.Original"}));
    // The .mtx file has one line per localizable text, giving the id of the command that holds it.
    // The If's id appears twice, the Localization Variable is keyed by its name wrapped in
    // MARLOCK, and the dialog text is keyed by its control name.
    const auto& image = b.compiled.image;
    // Set Variable: one text; If: two (variable, value); the variable's text; the dialog text.
    EXPECT_EQ(
        SplitLines(b.files.resources.at("Demo.mtx")),
        (std::vector<std::string>{image.CommandIds[0], image.CommandIds[1], image.CommandIds[1],
                                  "MARLOCK$GREETING$MARLOCK", "Label1"}));
    // This file runs parallel to Demo.mtx line by line. The If's variable A has no German text and
    // keeps its original, and the quoted text is stored without its quotes but with its space.
    EXPECT_EQ(SplitLines(b.files.resources.at("translations.German")),
              (std::vector<std::string>{"Hallo", "A", "Hallo", "Guten Tag ", "Willkommen"}));

    // Assign gets string_views into b's resource strings, so b must outlive t; the test reads an
    // empty result as success.
    TTranslations t;
    auto at = [&](const char* name) { return std::string_view(b.files.resources.at(name)); };
    EXPECT_TRUE(t.Assign(at("Demo.mtx"), at("translations.Map"), at("translations.Original"),
                         at("translations.German"))
                    .empty());
    // Lookup goes by original text, command id and parameter position. Hello is parameter 1 of Set
    // Variable and parameter 2 of the If, after the variable A, and both give Hallo.
    EXPECT_EQ(t.TranslateParameter("Hello", image.CommandIds[0], 1, TLocMode::NewOnly, nullptr),
              "Hallo");
    EXPECT_EQ(t.TranslateParameter("Hello", image.CommandIds[1], 2, TLocMode::NewOnly, nullptr),
              "Hallo");
    EXPECT_EQ(t.TranslateParameter("Good day", "MARLOCK$GREETING$MARLOCK", 1, TLocMode::VarsOnly,
                                   nullptr),
              "Guten Tag ");
    // Dialog texts have their own lookup, by the two names on the @dialog line instead of a
    // command id.
    EXPECT_EQ(t.TranslateDialogText("Welcome", "Label1"), "Willkommen");

    // The messages: German in its shared file and in the start-up file, which
    // leaves other users with English.
    const auto shared =
        ParseMessageFile(b.files.resources.at("shared.translations.German"), "French", {});
    // The language passed is French, yet German comes back, so the language argument does not
    // filter the shared file of one language.
    ASSERT_TRUE(shared.table);
    // Messages are numbered from 1 and the table from 0, so message 20 of the script is entry 19.
    EXPECT_EQ((*shared.table)[19], "Laufzeitfehler im Setup-Skript:");
    EXPECT_EQ((*ParseMessageFile(b.files.messageFile, "German", {}).table)[19],
              "Laufzeitfehler im Setup-Skript:");
    // French has no [Messages] section, so entry 19 keeps the English default wording.
    EXPECT_EQ((*ParseMessageFile(b.files.messageFile, "French", {}).table)[19],
              "Runtime error in setup script:");
}

// The documented example in English and German builds.
TEST(TranslationWriter, TheExampleBuilds) {
    // The path depends on QV_SOURCE_DIR, and binary mode keeps the file's line ends as written.
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/translated.qvs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Built b = Build(text.str());
    ASSERT_TRUE(b.compiled.ok()) << b.compiled.errors[0];
    // An empty result means the image passed the validation.
    EXPECT_EQ(ValidateCompiledScript(b.compiled.image, "translated.qvs"), "");
    ASSERT_TRUE(b.files.ok()) << b.files.errors[0];
    const std::string german = b.files.resources.at("translations.German");
    // Lines of the German file end in CR LF, $TITLE$ is kept as written, and the escaped letters
    // are expected as single bytes.
    EXPECT_NE(german.find("Willkommen beim Setup von $TITLE$\r\n"), std::string::npos) << german;
    EXPECT_NE(german.find("Sch\xF6n, dass Sie sich f\xFCr uns entschieden haben"),
              std::string::npos);
    // Entry 88 holds message 89.
    EXPECT_EQ((*ParseMessageFile(b.files.messageFile, "German", {}).table)[88],
              "Setup-Sprache ausw\xE4hlen");
}

TEST(TranslationWriter, AScriptWithoutTranslationsHasNoFiles) {
    const Built b = Build(
        "[Setup]\nProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n"
        "[Script]\nSet Variable: A | 1\n");
    // A script with no translation sections is not an error; it simply produces no resources and
    // no message file.
    EXPECT_TRUE(b.files.ok());
    EXPECT_TRUE(b.files.resources.empty());
    EXPECT_TRUE(b.files.messageFile.empty());
}

TEST(TranslationWriter, MistakesNameTheirLine) {
    const std::string head =
        "[Setup]\nProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\nProductTitle = Demo\n"
        "[Script]\nSet Variable: A | Hello\n";
    // The dialog case and the unused-message case are matched without a file:line prefix. The
    // German @dialog has no English counterpart, and message 95 falls inside the unused range 91
    // to 111. Section names are compared without regard to case, so German and german clash.
    const struct {
        const char* what;
        std::string tail;
        const char* error;
    } cases[] = {
        {"unknown language", "[Translation Klingon]\nHello | Qapla\n",
         "demo.qvs:6: \"Klingon\" is not a language name"},
        {"text not in the script", "[Translation German]\nHelo | Hallo\n",
         "demo.qvs:7: no localizable text of the script reads \"Helo\""},
        {"dialog text missing in a language", "[Translation German]\n@dialog W | L | x\n",
         "the dialog text W | L has no English text"},
        {"message number", "[Messages German]\n127 = x\n",
         "demo.qvs:7: \"127\" is not a message number from 1 to 126"},
        {"unused message", "[Messages German]\n95 = x\n", "messages 91 to 111 are not used"},
        {"two sections", "[Messages German]\n[Messages german]\n", "demo.qvs:7: a second section"},
        {"control character", "[Translation German]\nHello | \"a\x01\"\n",
         "demo.qvs:7: the text cannot be stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = Build(head + c.tail);
        ASSERT_TRUE(b.compiled.ok()) << b.compiled.errors[0];
        // An ASSERT leaves the whole test, so errors[0] below is read only after files has
        // reported failure.
        ASSERT_FALSE(b.files.ok());
        // This is a substring match, so the fault text may carry more around it.
        EXPECT_NE(b.files.errors[0].find(c.error), std::string::npos) << b.files.errors[0];
    }
}

TEST(TranslationWriter, SectionSyntaxErrors) {
    const std::string head =
        "[Setup]\nProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n[Script]\n";
    const struct {
        std::string tail;
        const char* error;
    } cases[] = {
        {"[Translation]\n", "demo.qvs:4: [Translation] must name a language"},
        {"[Translation German]\njust text\n", "demo.qvs:5: expected: text as written"},
        {"[Translation German]\n@dialog a | b\n", "demo.qvs:5: expected: @dialog dialog"},
        {"[Messages German]\n20 Laufzeit\n", "demo.qvs:5: expected NAME = value"},
    };
    for (const auto& c : cases) {
        const CompileResult r = CompileScriptSource(head + c.tail, "demo.qvs");
        ASSERT_FALSE(r.ok()) << c.tail;
        // rfind at position 0 returning 0 means the error begins with the expected text.
        EXPECT_EQ(r.errors[0].rfind(c.error, 0), 0u) << r.errors[0];
    }
}

}  // namespace
}  // namespace qv
