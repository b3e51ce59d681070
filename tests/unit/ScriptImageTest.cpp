/*
 * Unit tests for loading, writing and querying the 27-section script image text, and for the
 * helpers that measure a PE stub and attach an image to it. The loader tests start from
 * MinimalSections, replace one section's text, and check either the fields read or the
 * EScriptImage thrown, which names a section and a line. The writer tests pass an image through
 * RoundTrip and compare the result field by field with what went in. The lookup tests cover
 * parameters, compiler variables, command headers, source references, component sizes and media
 * passwords. The last tests build PE files with MakePe and write files in a temporary directory
 * named after the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ImageFixture.h"
#include "PeImage.h"
#include "ScriptImage.h"
#include "ScriptImageWriter.h"
#include "TextUtil.h"

namespace qv {
namespace {

using test::MakeImage;
using test::MakePe;
using test::RoundTrip;

// A minimal valid image text with one command, section by section.
std::vector<std::string> MinimalSections() {
    // One string per section, in file order, so vector index i holds section i+1; this is why
    // tests write s[section - 1], and s[19] for section 20. List sections end in a lone "$" line,
    // and single-value sections are one line.
    return {
        "If\r\n$\r\n",                                                         // 1
        "{A0000000-0000-0000-0000-000000000001}\r\n$\r\n",                     // 2
        "{A0000000-0000-0000-0000-000000000001}\r\nX\r\n0\r\nY\r\n\r\n$\r\n",  // 3
        "\r\n$\r\n",                                                           // 4
        "{11111111-2222-3333-4444-555555555555}\r\n",                          // 5
        "Title\r\n",                                                           // 6
        "$\r\n",                                                               // 7
        "Pub\r\n",
        "Contact\r\n",
        "Help\r\n",
        "Upd\r\n",
        "Comm\r\n",
        "1.0\r\n",                                     // 8-13
        "$\r\n",                                       // 14
        "\r\n$\r\n",                                   // 15
        "  1 trailing\r\n",                            // 16
        "$\r\n",                                       // 17
        "{99999999-2222-3333-4444-555555555555}\r\n",  // 18
        "$\r\n",                                       // 19
        "TRUE\r\n",                                    // 20
        "English\r\n",                                 // 21
        "0000ABCD\r\n0\r\n$\r\n",                      // 22
        "$\r\n",                                       // 23
        "1252\r\n",                                    // 24
        "C:\\src\\setup.vro*0\r\n$\r\n",               // 25
        "-5\r\n",                                      // 26
        "$\r\n",                                       // 27
    };
}

// Concatenates the sections with no separator, because each section already carries its own line
// ends.
std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

// Section 3 holds the id, then "X", "0", "Y" and an empty line: five entries in all. That is why
// Parameters.size() is 5 and index 4 is "".
TEST(ScriptImageLoad, ReadsEverySectionOfAMinimalImage) {
    TScriptImage img = LoadScriptImage(Join(MinimalSections()));
    ASSERT_EQ(img.CommandCount(), 1u);
    EXPECT_EQ(img.CommandNames[0], "If");
    EXPECT_EQ(img.Parameters.size(), 5u);
    EXPECT_TRUE(img.IsEnabled(0));
    EXPECT_EQ(img.ProductTitle, "Title");
    EXPECT_EQ(img.ScriptTitle, "Title");
    EXPECT_EQ(img.Publisher, "Pub");
    EXPECT_EQ(img.DisplayVersion, "1.0");
    EXPECT_EQ(img.BuildKind, 1);  // leading blanks allowed, rest of the line skipped
    EXPECT_TRUE(img.AskLanguage);
    EXPECT_EQ(img.DefaultLanguage, "English");
    EXPECT_EQ(img.CodePage, 1252);
    EXPECT_EQ(img.NativeProgressTotal, -5);
    EXPECT_EQ(GetParameter(img, 0, 4), "");  // an empty line is an entry of its own
    // Section 22 pairs header "0000ABCD" with index 0, the only command.
    EXPECT_EQ(GetCommandHeader(img, 0, false, false), "0000ABCD");
}

// Removes every CR, so each line ends in a bare LF.
TEST(ScriptImageLoad, AcceptsBareLineFeeds) {
    std::string text = Join(MinimalSections());
    std::string lf;
    for (char c : text)
        if (c != '\r') lf.push_back(c);
    EXPECT_EQ(LoadScriptImage(lf).CommandNames[0], "If");
}

// Lowercase "true", a trailing blank, "1" and an empty line all read as false. Only the exact
// "TRUE" in the minimal image sets the flag.
TEST(ScriptImageLoad, AskLanguageIsTrueOnlyForExactTrue) {
    for (const char* value : {"true", "TRUE ", "1", ""}) {
        auto s = MinimalSections();
        s[19] = std::string(value) + "\r\n";
        EXPECT_FALSE(LoadScriptImage(Join(s)).AskLanguage) << value;
    }
}

// One damaged image. The section number is 1-based, its text replaces that whole section, and
// reportedSection is the section the exception must name.
struct DamageCase {
    const char* what;
    int section;  // the section whose text is replaced
    const char* text;
    int reportedSection;
};

// Each case breaks one rule. The cases are: a number that does not parse or does not fit; a
// per-command section (ids, flags, media blocks, source refs) whose entry count differs from the
// single command; or a final "$" with a trailing blank, which no longer ends the section.
TEST(ScriptImageLoad, RejectsDamagedImagesNamingSectionAndLine) {
    const DamageCase cases[] = {
        {"bad build kind", 16, "x1\r\n", 16},
        {"empty code page", 24, "\r\n", 24},
        {"code page out of range", 24, "99999999999\r\n", 24},
        {"bad progress total", 26, "12345678901234567890123\r\n", 26},
        {"flags shorter than names", 4, "$\r\n", 4},
        {"two ids for one command", 2, "{A}\r\n{B}\r\n$\r\n", 2},
        {"media blocks longer", 15, "\r\n\r\n$\r\n", 15},
        {"source refs missing", 25, "$\r\n", 25},
        {"separator with trailing blank", 27, "$ \r\n", 27},
    };
    for (const auto& c : cases) {
        auto s = MinimalSections();
        s[c.section - 1] = c.text;
        try {
            LoadScriptImage(Join(s));
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const EScriptImage& e) {
            EXPECT_EQ(e.Section(), c.reportedSection) << c.what << ": " << e.what();
            // Reported lines are 1-based, so any real line number is above zero.
            EXPECT_GT(e.Line(), 0u) << c.what;
            EXPECT_NE(std::string(e.what()).find("section " + std::to_string(c.reportedSection)),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(ScriptImageLoad, EveryTruncationIsRejected) {
    // The loop stops four bytes before the end, so the longest prefix checked ends in "-5\r",
    // inside section 26. The last three bytes are section 27's "$\r\n".
    const std::string text = Join(MinimalSections());
    // Any prefix that cuts off the final separator line is damaged; none crashes.
    for (size_t n = 0; n + 3 < text.size(); ++n) {
        EXPECT_THROW(LoadScriptImage(text.substr(0, n)), EScriptImage) << "prefix " << n;
    }
    // Dropping only the CR LF after the final "$" still loads, so the last separator line needs no
    // line break.
    EXPECT_NO_THROW(LoadScriptImage(text.substr(0, text.size() - 2)));  // "$" without its CR LF
}

TEST(ScriptImageLoad, OneByteImageIsAnUnterminatedFirstSection) {
    try {
        LoadScriptImage("x");
        FAIL() << "loaded";
    } catch (const EScriptImage& e) {
        EXPECT_EQ(e.Section(), 1);
        EXPECT_EQ(e.Line(), 1u);
    }
}

TEST(ScriptImageParameters, DollarEscapesInAnyCaseBecomeADollar) {
    auto s = MinimalSections();
    // Section 3 rebuilt: the id followed by four entries.
    s[2] =
        "{A0000000-0000-0000-0000-000000000001}\r\n$wild_DOLLAR$\r\n$Dollar$\r\nA $ "
        "B\r\n$DOLLAR$x\r\n$\r\n";
    TScriptImage img = LoadScriptImage(Join(s));
    // Both whole-line escape spellings, whatever their case, read back as a single "$".
    EXPECT_EQ(GetParameter(img, 0, 1), "$");
    EXPECT_EQ(GetParameter(img, 0, 2), "$");
    // A "$" inside other text is left alone.
    EXPECT_EQ(GetParameter(img, 0, 3), "A $ B");
    // An escape followed by more text on the same line is not an escape and stays verbatim.
    EXPECT_EQ(GetParameter(img, 0, 4), "$DOLLAR$x");
}

TEST(ScriptImageParameters, LookupByIdentifier) {
    TScriptImage img = RoundTrip(MakeImage({
        {"Set Variable", {"A", "1"}},
        {"Else", {}},
        {"Set Variable", {"B", "$", "x"}},
    }));
    // Index 0 of any command, with or without parameters, returns the command's id.
    EXPECT_EQ(GetParameter(img, 0, 0), img.CommandIds[0]);
    EXPECT_EQ(GetParameter(img, 0, 1), "A");
    EXPECT_EQ(GetParameter(img, 0, 2), "1");
    EXPECT_EQ(GetParameter(img, 1, 0), img.CommandIds[1]);
    EXPECT_EQ(GetParameter(img, 1, 1), "");   // no block: every parameter is empty
    EXPECT_EQ(GetParameter(img, 2, 2), "$");  // written escaped, read back as "$"
    // Block 2 holds the id, "B", "$" and "x" at indices 0 to 3, so index 4 is past its end.
    EXPECT_EQ(GetParameter(img, 2, 4), "");   // past the end of the list
    EXPECT_EQ(GetParameter(img, 9, 1), "");   // no such command
}

TEST(ScriptImageParameters, IdentifierComparedIgnoringCaseAndLaterBlockWins) {
    // Adds a second block for the same command after the first one, keyed by the lower-cased id.
    TScriptImage img = MakeImage({{"Set Variable", {"first", "1"}}});
    img.Parameters.Add(AsciiLowerCase(img.CommandIds[0]));
    img.Parameters.Add("second");
    img = RoundTrip(img);
    // The lower-cased id still matches, and the later block is preferred, so "second" replaces
    // "first".
    EXPECT_EQ(GetParameter(img, 0, 1), "second");
}

TEST(CompilerVariables, ExpandRepeatedlyIgnoringCase) {
    TScriptImage img;
    img.CompilerVariables.Assign(
        {"A", "x#B#", "B", "y", "LOOP", "#LOOP#!", "P", "#Q#", "Q", "#P#"});
    // "#a#" finds A ignoring case, giving "x#B#". A further pass turns #B# into "y", so the result
    // is "xy".
    EXPECT_EQ(ExpandCompilerVariables(img, "#a#"), "xy");
    EXPECT_EQ(ExpandCompilerVariables(img, "#CACHESOURCES#"), "#CACHESOURCES#");  // undefined
    EXPECT_EQ(ExpandCompilerVariables(img, "no marks"), "no marks");
    // Self-referring definitions end.
    EXPECT_EQ(ExpandCompilerVariables(img, "#LOOP#").substr(0, 6), "#LOOP#");
    const std::string cycle = ExpandCompilerVariables(img, "#P#");
    // P and Q refer to each other, so either name may be the one left after expansion stops.
    EXPECT_TRUE(cycle == "#P#" || cycle == "#Q#") << cycle;
}

TEST(CommandHeaders, LookedUpByDecimalIndex) {
    TScriptImage img = MakeImage({{"Install Files", {}}, {"Write Registry", {}}, {"Comment", {}}});
    // Pairs of header and decimal index. Command 2 has no pair.
    img.CommandHeaders.Assign({"0A0B0C0D", "0", "11111111", "1"});
    EXPECT_EQ(GetCommandHeader(img, 0, false, false), "0A0B0C0D");
    EXPECT_EQ(GetCommandHeader(img, 1, false, false), "11111111");
    // With the fourth argument true, a missing header yields "" instead of an exception.
    EXPECT_EQ(GetCommandHeader(img, 2, false, true), "");
    try {
        GetCommandHeader(img, 2, false, false);
        FAIL();
    } catch (const ECommandHeader& e) {
        EXPECT_STREQ(e.what(), "Unable to obtain command headers. Please rebuild your project.");
    }
    // The native engine needs headers only for the four install commands.
    EXPECT_EQ(GetCommandHeader(img, 0, true, false), "0A0B0C0D");
    // Write Registry has a header, yet the native lookup still returns "" for it.
    EXPECT_EQ(GetCommandHeader(img, 1, true, false), "");
    EXPECT_EQ(GetCommandHeader(img, 2, true, false), "");
}

TEST(SourceReferences, FileNameAndOneBasedLine) {
    TScriptImage img = MakeImage({{"A", {}}, {"B", {}}, {"C", {}}, {"D", {}}, {"E", {}}});
    // The forms tested: path*number, no star at all, a number that does not parse, forward slashes
    // with two dots, and an empty number.
    img.SourceRefs.Assign(
        {"C:\\work\\setup.vro*0", "no star", "D:\\x\\inc.vro*abc", "/p/q.r.s*41", "name*"});
    // The file name loses its folder and only its last extension, so "q.r.s" becomes "q.r". The
    // line is the stored number plus one: 41 gives 42, and a missing or unparsable number counts
    // as 0, giving 1.
    const struct {
        std::string file;
        int line;
    } expected[] = {{"setup", 1}, {"", 1}, {"inc", 1}, {"q.r", 42}, {"name", 1}};
    for (size_t i = 0; i < 5; ++i) {
        auto ref = GetSourceReference(img, i);
        EXPECT_EQ(ref.fileName, expected[i].file) << i;
        EXPECT_EQ(ref.line, expected[i].line) << i;
    }
}

TEST(ComponentSizes, FirstMatchIgnoringCase) {
    TScriptImage img;
    // "Core" and "core" both appear, and the first pair wins. 9000000000 exceeds 32 bits, and "x"
    // does not parse.
    img.ComponentSizes = {"Core", "1234", "Docs", "9000000000", "core", "7", "Bad", "x"};
    EXPECT_EQ(GetComponentSize(img, "CORE"), 1234);
    EXPECT_EQ(GetComponentSize(img, "docs"), 9000000000LL);
    // An unparsable size reads as 0, the same as a missing name.
    EXPECT_EQ(GetComponentSize(img, "Bad"), 0);
    EXPECT_EQ(GetComponentSize(img, "Missing"), 0);
}

TEST(MediaPasswords, ScrambleRoundTripAndOfflineFallback) {
    // The inputs are: empty, one byte, text with a space, DEL and a byte above 0x7F, and 30 bytes.
    for (const std::string& pw :
         std::vector<std::string>{"", "a", "secret", "P@ss w0rd!\x7f\xe9", std::string(30, 'Z')}) {
        auto scrambled = ScramblePassword(pw);
        ASSERT_TRUE(scrambled) << pw;
        // Each byte becomes two characters, and no output holds CR or LF, so the result fits on
        // one line of the image.
        EXPECT_EQ(scrambled->size(), pw.size() * 2);
        EXPECT_EQ(scrambled->find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(UnscramblePassword(*scrambled), pw);
    }
    // By hand: "A" = 0x41 -> digits "1","4" -> "1"^0, "4"^1 = "15".
    EXPECT_EQ(UnscramblePassword("15"), "A");

    TScriptImage img;
    // Block1 has its own password. Any other name falls back to the "offline" pair.
    img.MediaBlockPasswords = {"Block1", *ScramblePassword("one"), "offline",
                               *ScramblePassword("off")};
    // Block names match ignoring case.
    EXPECT_EQ(GetMediaBlockPassword(img, "BLOCK1"), "one");
    EXPECT_EQ(GetMediaBlockPassword(img, "other"), "off");
    // Dropping the offline pair leaves no fallback, so an unknown block gets "".
    img.MediaBlockPasswords.resize(2);
    EXPECT_EQ(GetMediaBlockPassword(img, "other"), "");
}

TEST(MediaPasswords, UnstorablePasswordIsRefused) {
    // Byte 30 is written as its low digit at position 60 and its high digit at 61;
    // "0" ^ 61 is CR and "0" has no other spelling, so 0x03 there cannot be stored.
    std::string pw(30, 'a');
    pw.push_back('\x03');
    // The function returns an empty optional rather than producing text that would break its line.
    EXPECT_FALSE(ScramblePassword(pw));
}

TEST(ScriptImageWriter, RoundTripKeepsEverySection) {
    // The parameters include "$" and an empty entry. The true third field for End makes
    // IsEnabled(1) false after reading back.
    TScriptImage img = MakeImage({{"If", {"A", "0", "$", ""}}, {"End", {}, true}});
    img.PluginCommands = {"My Plugin"};
    img.MediaBlockPasswords = {"b", "xy"};
    img.ComponentSizes = {"Core", "10"};
    img.MediaBlockFiles = {"b", "dir\\f.txt", "sub\\"};
    img.AskLanguage = true;
    img.CommandHeaders.Assign({"00000001", "0"});
    img.CompilerVariables.Assign({"N", "v"});
    // 2^40, a value beyond 32 bits.
    img.NativeProgressTotal = 1LL << 40;
    img.NativeFileManifest = {"00000001", "data", "NEWHEADER"};
    TScriptImage back = RoundTrip(img);
    EXPECT_EQ(back.CommandNames.lines(), img.CommandNames.lines());
    EXPECT_EQ(back.Parameters.lines(), img.Parameters.lines());
    EXPECT_EQ(back.CommandFlags.lines(), img.CommandFlags.lines());
    EXPECT_EQ(back.PluginCommands, img.PluginCommands);
    EXPECT_EQ(back.MediaBlockPasswords, img.MediaBlockPasswords);
    EXPECT_EQ(back.ComponentSizes, img.ComponentSizes);
    EXPECT_EQ(back.MediaBlockFiles, img.MediaBlockFiles);
    EXPECT_EQ(back.AskLanguage, true);
    EXPECT_EQ(back.CommandHeaders.lines(), img.CommandHeaders.lines());
    EXPECT_EQ(back.CompilerVariables.lines(), img.CompilerVariables.lines());
    EXPECT_EQ(back.NativeProgressTotal, img.NativeProgressTotal);
    EXPECT_EQ(back.NativeFileManifest, img.NativeFileManifest);
    EXPECT_FALSE(back.IsEnabled(1));
}

TEST(ScriptImageWriter, RefusesValuesThatWouldBreakTheFormat) {
    // An embedded CR LF would split the parameter across two lines.
    TScriptImage broken = MakeImage({{"Comment", {"line\r\nbreak"}}});
    EXPECT_THROW(WriteScriptImage(broken), std::invalid_argument);
    TScriptImage dollar = MakeImage({});
    // A lone "$" in this list would read as the end of the section, so the writer refuses it.
    dollar.PluginCommands = {"$"};
    EXPECT_THROW(WriteScriptImage(dollar), std::invalid_argument);
    TScriptImage title = MakeImage({});
    // Even a bare LF is refused in a single-value section, because the loader also accepts bare LF
    // as a line end.
    title.ProductTitle = "a\nb";
    EXPECT_THROW(WriteScriptImage(title), std::invalid_argument);
}

TEST(StubSize, LargestSectionEndFromTheHeaders) {
    // The expected sizes equal the larger of (first + second) and (third + fourth) argument. Here
    // 0x400+0x1000 = 0x1400 and 0x1400+0x200 = 0x1600, so the result is 0x1600.
    EXPECT_EQ(PeStubSize(MakePe(0x400, 0x1000, 0x1400, 0x200)), 0x1600u);
    // 0x3000+0x100 = 0x3100 beats 0x400+0x200 = 0x600, so the largest end wins, not the end of the
    // last header.
    EXPECT_EQ(PeStubSize(MakePe(0x3000, 0x100, 0x400, 0x200)), 0x3100u);  // not the last header
    EXPECT_FALSE(PeStubSize("not a PE file at all, just text padding............................"));
    // The file is cut at 0x100, before the section table at 0x1C8, so its headers cannot be read.
    std::string truncated = MakePe(0x400, 0x10, 0x410, 0x10).substr(0, 0x100);
    EXPECT_FALSE(PeStubSize(truncated));
}

// A file whose sections all end inside its headers is no executable: cut at
// that size, a stub would lose its own section table (and with no section at
// all, everything from byte 0 would be taken for the image).
TEST(StubSize, SectionsEndingInsideTheHeadersAreNoExecutable) {
    std::string none = MakePe(0x400, 0x10, 0x410, 0x10);
    // With the PE signature at 0x80, byte 0x86 is the low byte of the file header's section count.
    none[0x80 + 6] = 0;  // no sections
    EXPECT_FALSE(PeStubSize(none));
    EXPECT_FALSE(PeStubSize(MakePe(0x10, 0x10, 0x20, 0x100)));  // ends at 0x120, the table at 0x1C8
    // 0x100+0xC8 = 0x1C8 reaches exactly the end of the section table, and that size is accepted.
    EXPECT_EQ(PeStubSize(MakePe(0x10, 0x10, 0x100, 0xC8)), 0x1C8u);  // exactly the headers
}

TEST(StubSize, SymbolTableOffsetFromTheFileHeader) {
    std::string pe = MakePe(0x400, 0x1000, 0x1400, 0x200);
    EXPECT_EQ(PeSymbolTableOffset(pe), 0u);
    // The symbol table pointer sits 8 bytes into the file header, at 0x8C. The little-endian bytes
    // 00 16 give 0x1600, and its upper bytes are already zero because it read 0 before.
    pe[0x80 + 12] = 0x00;
    pe[0x80 + 13] = 0x16;  // 0x1600: right after the sections
    EXPECT_EQ(PeSymbolTableOffset(pe), 0x1600u);
    // The text is too short to hold the headers, so the offset reads as 0.
    EXPECT_EQ(PeSymbolTableOffset("MZ but nothing else"), 0u);
}

TEST(AttachScriptImage, MakesARunnableSetupFromABareImage) {
    // The process id keeps concurrent test runs in separate directories.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qv-attach-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string engine = (dir / "engine.exe").string();
    const std::string image = (dir / "child.vro").string();
    // The first 8 bytes are the stub. The rest stands for an image already attached and must not
    // be carried over.
    std::ofstream(engine, std::ios::binary) << "STUBSTUBattached-image-of-parent";
    std::ofstream(image, std::ios::binary) << "IMAGE";
    // With a stub size of 8, the result is the engine's first 8 bytes followed by the bare image.
    ASSERT_TRUE(AttachScriptImage(engine, 8, image));
    std::ifstream in(image, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "STUBSTUBIMAGE");
    // The bare image is kept beside the result as image.nox, and no .to file is left behind.
    EXPECT_TRUE(std::filesystem::exists(image + ".nox"));
    EXPECT_FALSE(std::filesystem::exists(image + ".to"));
    // A missing image makes the call return false.
    EXPECT_FALSE(AttachScriptImage(engine, 8, (dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

// A run cut short left F runnable beside the saved image: the next run builds
// from the saved image and never loses it.
TEST(AttachScriptImage, KeepsTheSavedImageOfARunCutShort) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qv-attach-again-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string engine = (dir / "engine.exe").string();
    const std::string image = (dir / "child.exe").string();
    std::ofstream(engine, std::ios::binary) << "STUBSTUB";
    std::ofstream(image, std::ios::binary) << "IMAGE";
    ASSERT_TRUE(AttachScriptImage(engine, 8, image));
    // Running twice must give the same result as running once: the stub is not doubled, and
    // image.nox still holds the bare image.
    ASSERT_TRUE(AttachScriptImage(engine, 8, image));
    // Reads a whole file as raw bytes.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(read(image), "STUBSTUBIMAGE");
    EXPECT_EQ(read(image + ".nox"), "IMAGE");
    EXPECT_FALSE(std::filesystem::exists(image + ".to"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
