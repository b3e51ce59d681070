// The engine finds, loads or refuses its own script image under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

// A script with one Setup section and a single Set Variable command; the tests that build a full
// setup use it.
const char* const kMinimalScript = R"(
[Setup]
ProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}
ProductTitle = E2E
[Script]
Set Variable: A | 1
)";

// Each test gets its own scratch folder named "startup", and the log file and its /l= switch are
// both derived from that folder.
class StartupTest : public ::testing::Test {
  protected:
    ScratchDir dir{"startup"};
    fs::path log() const { return dir / "setup.log"; }
    std::string logArg() const { return "/l=" + WinPath(log()); }
};

TEST_F(StartupTest, SetupLoadsItsImageAndLogsThePhases) {
    ASSERT_TRUE(BuildSetup(kMinimalScript, dir / "setup.exe"));
    RunResult r = RunWine(dir / "setup.exe", {"/s", logArg()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The log is compared line by line, so the order of the phase tags and their indentation both
    // count; adding or renaming a phase means changing this list.
    const std::vector<std::string> expected = {"<Quorvane>",
                                               "    <SupportDir>",
                                               "    </SupportDir>",
                                               "  <SetupSplash>",
                                               "    <StubSize>",
                                               "    </StubSize>",
                                               "    <StubData>",
                                               "    </StubData>",
                                               "    <GlobalLists>",
                                               "    </GlobalLists>",
                                               "    <ExtractArchive>",
                                               "    </ExtractArchive>",
                                               "    <ResourcePath>",
                                               "    </ResourcePath>",
                                               "    <Dialogs>",
                                               "    </Dialogs>",
                                               "  </SetupSplash>",
                                               "  <RunScript>",
                                               "    <Variables>",
                                               "    </Variables>",
                                               "    <CompileScript>",
                                               "    </CompileScript>",
                                               "    <BootStrap>",
                                               "    </BootStrap>",
                                               "    <zeph>",
                                               "    </zeph>",
                                               "    <ExitScript>",
                                               "    </ExitScript>",
                                               "  </RunScript>",
                                               "  <Free>",
                                               "  </Free>",
                                               "  <CachedSupportDir>",
                                               "  </CachedSupportDir>",
                                               "</Quorvane>"};
    EXPECT_EQ(LogLines(log()), expected);
    // UTF-16LE without a byte-order mark.
    const std::string raw = ReadFile(log());
    ASSERT_GE(raw.size(), 2u);
    // A log that starts with '<' followed by a zero byte is UTF-16LE with no byte-order mark; a
    // mark would put FF FE in these two bytes instead.
    EXPECT_EQ(raw.substr(0, 2), std::string("<\0", 2));
}

TEST_F(StartupTest, EngineWithoutImageExitsWith13AndLeavesNoTempFile) {
    // Only the bare engine is copied, with vro.lib beside it and no script image appended, so the
    // run fails while it looks for the image.
    fs::copy_file(EngineStub(), dir / "setup.exe");
    fs::copy_file(Win32Dir() / "vro.lib", dir / "vro.lib");
    RunResult r = RunWine(dir / "setup.exe", {"/s", logArg()});
    EXPECT_EQ(r.exitCode, 13) << r.output;
    // A failed start must not leave its temporary vro.tmp behind in Wine's temp folder.
    EXPECT_FALSE(fs::exists(WineTempDir() / "vro.tmp"));
    const auto lines = LogLines(log());
    // At least nine lines are needed because indices 4 and 5 are read and the reason sits above
    // the end tag.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[4], "    <StubSize>");  // the phase it stopped in stays open
    EXPECT_EQ(lines[5], "  <CachedSupportDir>");
    // Why, as the last line before the end tag.
    const std::string& why = lines[lines.size() - 2];
    // An rfind from position 0 is a starts-with test; the rest of the path depends on the scratch
    // folder.
    EXPECT_EQ(why.rfind("    Exit code 13: no script image follows the engine in \"Z:\\", 0), 0u)
        << why;
    EXPECT_EQ(lines.back(), "</Quorvane>");
}

TEST_F(StartupTest, DamagedImageStopsBeforeAnyCommand) {
    // Both images are appended directly to the engine stub: one that is a single byte, and one
    // whose section is never closed.
    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"one byte", "x"},
        {"unterminated section", "Set Variable\r\n$\r\n{A}\r\n"},
    };
    for (const auto& c : cases) {
        fs::path exe = dir / "damaged.exe";
        fs::remove(exe);
        // The second case copies over the file left by the first, so the copy has to allow
        // overwriting.
        fs::copy_file(Win32Dir() / "vro.lib", dir / "vro.lib",
                      fs::copy_options::overwrite_existing);
        {
            // The inner scope closes the stream, which flushes the whole file before Wine runs it.
            std::ofstream out(exe, std::ios::binary);
            out << ReadFile(EngineStub()) << c.image;
        }
        // The log is deleted first so that a log left by the previous case cannot pass these
        // checks.
        fs::remove(log());
        RunResult r = RunWine(exe, {"/s", logArg()});
        EXPECT_EQ(r.exitCode, 11) << c.name << r.output;
        const auto lines = LogLines(log());
        // The load began but did not finish.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "    <GlobalLists>"), lines.end())
            << c.name;
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "    </GlobalLists>"), lines.end())
            << c.name;
        EXPECT_FALSE(fs::exists(WineTempDir() / "vro.tmp")) << c.name;
        // The cause, with the section and line of the image that broke.
        const auto cause = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            // The line is matched by its prefix only, because the section and line of the image
            // that broke come after it.
            return l.rfind("    Exit code 11: Runtime error in install: Damaged script image", 0) ==
                   0;
        });
        EXPECT_NE(cause, lines.end()) << c.name;
    }
}

TEST_F(StartupTest, StubEndsWithItsLastSection) {
    // A setup is exactly stub + image: nothing may follow the engine's sections.
    ASSERT_TRUE(BuildSetup(kMinimalScript, dir / "setup.exe"));
    const auto setup = fs::file_size(dir / "setup.exe");
    const auto stub = fs::file_size(EngineStub());
    const auto image = fs::file_size(dir / "setup.img");
    // If the engine padded or appended anything after its last section, the setup would be larger
    // than stub plus image and this check would fail.
    EXPECT_EQ(setup, stub + image);
}

}  // namespace
}  // namespace qv::e2e
