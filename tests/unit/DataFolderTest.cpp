// "@files" lines: the file groups of the native file manifest and the data
// folder that the packager lays out.
#include <gtest/gtest.h>

#include <fstream>

#include "DataFolder.h"
#include "ScriptCompiler.h"
#include "ToolError.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kSetup =
    "[Setup]\nProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n[Script]\n";

TEST(ShippedFiles, FoldersAndFilesBecomeGroupsAndDataFiles) {
    const fs::path dir = fs::temp_directory_path() / "qv-shipped-files";
    fs::remove_all(dir);
    fs::create_directories(dir / "product" / "sub" / "deep");
    std::ofstream(dir / "product" / "a.txt") << "a";
    std::ofstream(dir / "product" / "sub" / "deep" / "b.txt") << "b";
    fs::create_directories(dir / "extras");
    std::ofstream(dir / "extras" / "extra.txt") << "x";

    // A path in the Windows form, with a backslash, as well as a plain one.
    const CompileResult r = CompileScriptSource(kSetup +
                                                    "@files product\n"
                                                    "@files extras\\extra.txt => doc\\more\n"
                                                    "Install Files: | | C:\\App\n",
                                                (dir / "s.qvs").string());
    ASSERT_TRUE(r.ok()) << r.errors[0];
    ASSERT_EQ(r.files.size(), 2u);
    const std::string header = r.image.CommandHeaders[0];
    EXPECT_EQ(r.files[0].header, header);
    EXPECT_EQ(r.files[1].line, 5u);

    std::vector<std::string> manifest;
    // The manifest opens a group with its header and "NEWHEADER", then lists each file as its path
    // under the header followed by its destination folder. A folder is walked down to
    // "sub\deep\b.txt" with its subfolder as destination, and the single file after "=>" takes
    // "doc\more". Three files result.
    const auto files = ResolveShippedFiles(r.files, "s.qvs", dir, manifest, r.image.CodePage);
    EXPECT_EQ(manifest, (std::vector<std::string>{header, "NEWHEADER", header + "\\a.txt", "",
                                                  header + "\\sub\\deep\\b.txt", "sub\\deep",
                                                  header + "\\extra.txt", "doc\\more"}));
    ASSERT_EQ(files.size(), 3u);

    // The list goes through a file on disk before the layout reads it back, and the layout copies
    // each file to out/data/<header>/<path below it>.
    WriteDataFileList(dir / "s.img.files", files);
    const std::string code = "{6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}";
    LayOutDataFolder(ReadDataFileList(dir / "s.img.files"), dir / "out", code);
    std::ifstream in(dir / "out" / "data" / header / "sub" / "deep" / "b.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "b");
    // The data folder marker: an empty file named by the product code; one that
    // is there already stays as it is.
    ASSERT_TRUE(fs::is_regular_file(dir / "out" / "data" / code));
    EXPECT_EQ(fs::file_size(dir / "out" / "data" / code), 0u);
    std::ofstream(dir / "out" / "data" / code) << "kept";
    LayOutDataFolder({}, dir / "out", code);
    EXPECT_EQ(fs::file_size(dir / "out" / "data" / code), 4u);

    // Every fault names the source and the "@files" line.
    const struct {
        const char* path;
        std::string error;
    } faults[] = {
        {"missing", "s.qvs:9: @files: no file or folder " + (dir / "missing").string()},
        {"product\\none.txt",
         "s.qvs:9: @files: no file or folder " + (dir / "product" / "none.txt").string()},
    };
    for (const auto& f : faults) {
        std::vector<std::string> unused;
        try {
            ResolveShippedFiles({{header, f.path, "", 9, ""}}, "s.qvs", dir, unused, 1252);
            ADD_FAILURE() << f.path << " was accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()), f.error);
        }
    }
    fs::remove_all(dir);
}

// A component's size is the bytes of the files its commands ship, unless
// [ComponentSizes] gives it; the section holds the names in upper case.
TEST(ShippedFiles, ComponentSizesCountTheFilesEachComponentInstalls) {
    // In this source each "@component" line applies only to the group right after it, names match
    // without case, and the result uses upper-case keys. PROGRAM FILES is app.exe 1000 + lib.dll
    // 234 + the 5-byte readme after "@component program files" = 1239, while the readme shipped
    // between them has no component. Help's own 3 bytes give way to its listed 4096, which comes
    // first in the result.
    const fs::path dir = fs::temp_directory_path() / "qv-component-sizes";
    fs::remove_all(dir);
    fs::create_directories(dir / "product" / "bin");
    std::ofstream(dir / "product" / "app.exe") << std::string(1000, 'a');
    std::ofstream(dir / "product" / "bin" / "lib.dll") << std::string(234, 'b');
    std::ofstream(dir / "readme.txt") << "12345";
    std::ofstream(dir / "guide.txt") << "123";
    const CompileResult r = CompileScriptSource(kSetup +
                                                    "@component Program Files\n"
                                                    "@files product\n"
                                                    "Install Files: | | C:\\App\n"
                                                    "@files readme.txt\n"
                                                    "Install Files: | | C:\\App\n"
                                                    "@component program files\n"
                                                    "@files readme.txt\n"
                                                    "Install Files: | | C:\\Other\n"
                                                    "@component Help\n"
                                                    "@files guide.txt\n"
                                                    "Install Files: | | C:\\App\n"
                                                    "[ComponentSizes]\n"
                                                    "Help = 4096\n",
                                                (dir / "s.qvs").string());
    ASSERT_TRUE(r.ok()) << r.errors[0];
    std::vector<std::string> manifest;
    const auto files = ResolveShippedFiles(r.files, "s.qvs", dir, manifest, r.image.CodePage);
    std::vector<std::string> sizes = r.image.ComponentSizes;
    AddComponentSizes(sizes, files);
    // The file without a component counts nowhere; the given size wins.
    EXPECT_EQ(sizes, (std::vector<std::string>{"HELP", "4096", "PROGRAM FILES", "1239"}));
    fs::remove_all(dir);
}

// "@files" must be followed by a command that installs files, and a "@files" line with only blanks
// after it is refused as well.
TEST(ShippedFiles, OnlyBeforeACommandThatInstallsFiles) {
    const CompileResult r =
        CompileScriptSource(kSetup + "@files product\nCreate Folder: C:\\x\n", "s.qvs");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("\"@files\" must stand before a command that installs files"),
              std::string::npos);
    const CompileResult empty =
        CompileScriptSource(kSetup + "@files   \nInstall Files: | | C:\\x\n", "s.qvs");
    EXPECT_FALSE(empty.ok());
}

// What the packager may lay out and the engine install under the same name.
TEST(ShippedFiles, DataPathsStayInsideTheirFolderUnderTheirOwnName) {
    const struct {
        const char* path;
        const char* problem;  // "" when the path is good
    } cases[] = {
        {"h\\a.txt", ""},
        {"h\\sub\\deep\\b c.txt", ""},
        {"h\\caf\xC3\xA9.txt", ""},
        {"h\\.profile", ""},
        {"", "is empty"},
        {"..\\..\\x", "has a \"..\" part, which leaves its folder"},
        {"h\\..\\..\\x", "has a \"..\" part, which leaves its folder"},
        {"h\\.\\x", "has a \".\" part, which leaves its folder"},
        {"\\x", "is absolute, not inside its folder"},
        {"/x", "is absolute, not inside its folder"},
        {"C:\\x", "has a drive or stream colon"},
        {"h\\a.txt:stream", "has a drive or stream colon"},
        {"h\\\\x", "has an empty part"},
        {"h\\x\\", "has an empty part"},
        {"h\\..//x", "has a slash, which Windows reads as a folder separator"},
        {"h\\a?b", "has a character that Windows does not allow in a name"},
        {"h\\a\tb", "has a character that Windows does not allow in a name"},
        {"h\\a.", "has a name ending in a dot or blank, which Windows drops"},
        {"h\\a \\b", "has a name ending in a dot or blank, which Windows drops"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataPathProblem(c.path), c.problem) << c.path;
}

// ToCodePage turns UTF-8 into the given Windows code page and leaves it as is for 65001. Text with
// a character the page lacks, or bytes that are not valid UTF-8, throws std::runtime_error.
TEST(ShippedFiles, ManifestNamesAreInTheImagesCodePage) {
    EXPECT_EQ(ToCodePage("caf\xC3\xA9", 1252), "caf\xE9");
    EXPECT_EQ(ToCodePage("\xD0\x9F", 1251), "\xCF");
    EXPECT_EQ(ToCodePage("caf\xC3\xA9", 65001), "caf\xC3\xA9");
    EXPECT_THROW(ToCodePage("\xE6\x97\xA5", 1252), std::runtime_error);
    EXPECT_THROW(ToCodePage("bad \xC3", 1252), std::runtime_error) << "not UTF-8";

    const fs::path dir = fs::temp_directory_path() / "qv-shipped-names";
    fs::remove_all(dir);
    fs::create_directories(dir / "product");
    std::ofstream(dir / "product" / "caf\xC3\xA9.txt") << "x";
    std::vector<std::string> manifest;
    // The manifest's file name and destination folder are converted to code page 1252, while
    // dataPath keeps the UTF-8 name the file has on disk.
    const auto files = ResolveShippedFiles({{"H", "product", "d\xC3\xA9j\xC3\xA0", 1, ""}}, "s.qvs",
                                           dir, manifest, 1252);
    EXPECT_EQ(manifest, (std::vector<std::string>{"H", "NEWHEADER", "H\\caf\xE9.txt",
                                                  "d\xE9j\xE0"}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].dataPath, "H\\caf\xC3\xA9.txt") << "laid out under its own name";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
