// The script image format, byte for byte: a small image with every one of the
// 27 sections filled is written and compared with the golden file
// tests/unit/fixtures/golden/script-image.img (docs/script-image.md describes
// it). To regenerate it after a deliberate format change, see GoldenFile.h.
#include <gtest/gtest.h>

#include "GoldenFile.h"
#include "ScriptImage.h"
#include "ScriptImageWriter.h"

namespace qv::test {
namespace {

// Three fixed command identifiers. The first two also open the parameter blocks below.
constexpr const char* kIf = "{0A1B2C3D-0000-4000-8000-000000000001}";
constexpr const char* kInstall = "{0A1B2C3D-0000-4000-8000-000000000002}";
constexpr const char* kEnd = "{0A1B2C3D-0000-4000-8000-000000000003}";

// Both tests compare against the image built here. Any change to it changes the expected golden
// bytes, so the golden file must then be regenerated.
TScriptImage GoldenImage() {
    TScriptImage img;
    img.CommandNames.Assign({"If", "Install Files", "End"});
    // The same ids, in command order, head the parameter blocks below. If's block holds four
    // entries after its id, Install Files' block holds two, and End has no block at all.
    img.CommandIds.Assign({kIf, kInstall, kEnd});
    // "$" alone is stored as its escape line; a longer value keeps its dollars.
    img.Parameters.Assign({kIf, "$TARGETDIR$", "0", "$", "", kInstall, "C:\\Product\\*", "bin"});
    // There is one flag per command, matching the three names. The non-empty third flag is what
    // makes IsEnabled(2) false in the loader test.
    img.CommandFlags.Assign({"", "", "C"});
    img.ProductCode = "{5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}";
    img.ProductTitle = "Golden Product";
    img.PluginCommands = {"Call Plug-In"};
    img.Publisher = "Hollberk";
    img.Contact = "support@example.invalid";
    img.HelpLink = "https://example.invalid/help";
    img.UpdateInfoUrl = "https://example.invalid/update";
    img.Comments = "One line of comments";
    img.DisplayVersion = "2.5.1";
    // Pairs of block name and scrambled password. Only the "offline" name is present, so the
    // lookup for "core" in the loader test falls back to it. The dereference assumes
    // ScramblePassword accepts "secret".
    img.MediaBlockPasswords = {"offline", *ScramblePassword("secret")};
    // One entry per command, because the loader rejects a per-command section whose entry count
    // differs from the number of commands.
    img.CommandMediaBlocks.Assign({"", "core", ""});
    img.BuildKind = 2;
    img.ComponentSizes = {"Core", "1048576"};
    img.RevisionCode = "{C3D4E5F6-A7B8-4C9D-8E0F-112233445566}";
    img.MediaBlockFiles = {"core", "bin\\tool.exe", "bin"};
    img.AskLanguage = true;
    img.DefaultLanguage = "English";
    // Pairs of header and decimal command index. "0000ABCD" belongs to command 1, Install Files.
    img.CommandHeaders.Assign({"1F2E3D4C", "0", "0000ABCD", "1", "9A8B7C6D", "2"});
    img.CompilerVariables.Assign({"LOADOLDDATA", "TRUE", "CACHESOURCES", "FALSE"});
    img.CodePage = 1252;
    img.SourceRefs.Assign({"C:\\src\\setup.qvs*3", "C:\\src\\setup.qvs*4", "C:\\src\\setup.qvs*5"});
    // 5000000000 is larger than 4294967295, so the total must survive writing and loading as a
    // 64-bit value.
    img.NativeProgressTotal = 5000000000;
    // One group: the pair (header, "NEWHEADER"), then (data path, destination folder) pairs.
    img.NativeFileManifest = {"0000ABCD", "NEWHEADER", "0000ABCD\\tool.exe", "bin\\",
                              "0000ABCD\\doc\\readme.txt", "bin\\doc\\"};
    // The loader fills ScriptTitle from the product title, so the expected image does the same.
    img.ScriptTitle = img.ProductTitle;
    return img;
}

TEST(ScriptImageGolden, WriterMatchesTheGoldenFileByteForByte) {
    ExpectGolden("script-image.img", WriteScriptImage(GoldenImage()));
}

// The loader reads the golden file back to the image it was written from.
TEST(ScriptImageGolden, LoaderReadsTheGoldenFileBack) {
    // Binary mode keeps the CR LF line ends exactly as they are stored in the file.
    std::ifstream in(GoldenPath("script-image.img"), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TScriptImage want = GoldenImage();
    // The writer test above produces these same bytes. If that test passes and this one fails, the
    // fault lies in the loader.
    const TScriptImage got = LoadScriptImage(bytes);
    EXPECT_EQ(got.CommandNames.lines(), want.CommandNames.lines());
    EXPECT_EQ(got.CommandIds.lines(), want.CommandIds.lines());
    EXPECT_EQ(got.Parameters.lines(), want.Parameters.lines());
    EXPECT_EQ(got.CommandFlags.lines(), want.CommandFlags.lines());
    EXPECT_EQ(got.ProductCode, want.ProductCode);
    EXPECT_EQ(got.ProductTitle, want.ProductTitle);
    // The check is against ProductTitle rather than ScriptTitle, which confirms that the loader
    // derives the script title itself.
    EXPECT_EQ(got.ScriptTitle, want.ProductTitle);
    EXPECT_EQ(got.PluginCommands, want.PluginCommands);
    EXPECT_EQ(got.Publisher, want.Publisher);
    EXPECT_EQ(got.Contact, want.Contact);
    EXPECT_EQ(got.HelpLink, want.HelpLink);
    EXPECT_EQ(got.UpdateInfoUrl, want.UpdateInfoUrl);
    EXPECT_EQ(got.Comments, want.Comments);
    EXPECT_EQ(got.DisplayVersion, want.DisplayVersion);
    EXPECT_EQ(got.MediaBlockPasswords, want.MediaBlockPasswords);
    EXPECT_EQ(got.CommandMediaBlocks.lines(), want.CommandMediaBlocks.lines());
    EXPECT_EQ(got.BuildKind, want.BuildKind);
    EXPECT_EQ(got.ComponentSizes, want.ComponentSizes);
    EXPECT_EQ(got.RevisionCode, want.RevisionCode);
    EXPECT_EQ(got.MediaBlockFiles, want.MediaBlockFiles);
    EXPECT_EQ(got.AskLanguage, want.AskLanguage);
    EXPECT_EQ(got.DefaultLanguage, want.DefaultLanguage);
    EXPECT_EQ(got.CommandHeaders.lines(), want.CommandHeaders.lines());
    EXPECT_EQ(got.CompilerVariables.lines(), want.CompilerVariables.lines());
    EXPECT_EQ(got.CodePage, want.CodePage);
    EXPECT_EQ(got.SourceRefs.lines(), want.SourceRefs.lines());
    EXPECT_EQ(got.NativeProgressTotal, want.NativeProgressTotal);
    EXPECT_EQ(got.NativeFileManifest, want.NativeFileManifest);
    // What the engine reads through the lookups.
    EXPECT_EQ(GetParameter(got, 0, 3), "$");
    // Index 0 of a block is the id. Index 3 of the If block is the stored escape, read back as
    // "$", and index 2 of the Install Files block is "bin".
    EXPECT_EQ(GetParameter(got, 1, 2), "bin");
    // End has no block, so every one of its parameters reads as empty.
    EXPECT_EQ(GetParameter(got, 2, 1), "");
    EXPECT_FALSE(got.IsEnabled(2));
    // No block is named "core", so the lookup takes the "offline" pair and unscrambles its
    // password.
    EXPECT_EQ(GetMediaBlockPassword(got, "core"), "secret");
    // Command 1 is an install command, so the native lookup (third argument true) returns its
    // header "0000ABCD", found through the pair with index 1.
    EXPECT_EQ(GetCommandHeader(got, 1, true, false), "0000ABCD");
    EXPECT_EQ(ExpandCompilerVariables(got, "#LOADOLDDATA#"), "TRUE");
    // The size is stored under "Core", and the name matches ignoring case.
    EXPECT_EQ(GetComponentSize(got, "core"), 1048576);
    EXPECT_EQ(GetSourceReference(got, 2).line, 6);
}

}  // namespace
}  // namespace qv::test
