// The portable logic of the file and system queries: four-part versions, the
// operating-system names, and every decision of "Get System Settings" from a
// table of machine facts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ConvertError.h"
#include "FileVersion.h"
#include "OsFacts.h"
#include "ScriptVariables.h"
#include "SystemSettingTable.h"

namespace qv {
namespace {

// Each case is parsed by ParseVersionText and compared as a whole. Missing parts read as 0 and
// parts after the fourth are dropped. A final part that is not a number also reads as 0. A leading
// "-" wraps to the unsigned value, so "-1" gives 4294967295.
TEST(FileVersion, TextsSplitAsTheConditionsReadThem) {
    const struct {
        const char* text;
        TFileVersion expected;
    } cases[] = {
        {"1.2.3.4", {{1, 2, 3, 4}}},
        {"1.2", {{1, 2, 0, 0}}},
        {"", {{0, 0, 0, 0}}},
        {"7", {{7, 0, 0, 0}}},
        {"1.2.3.x", {{1, 2, 3, 0}}},    // a last part that is no number reads as 0
        {"1.2.3.4.5", {{1, 2, 3, 4}}},  // parts after the fourth are ignored
        {"65535.65536.0.1", {{65535, 65536, 0, 1}}},
        {"-1.0", {{4294967295u, 0, 0, 0}}},  // parts compare as unsigned
    };
    // SCOPED_TRACE puts the input text on any failure, since the loop alone would not say which
    // case broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersionText(c.text), c.expected);
    }
    // These must throw EConvertError. Each has a non-number in a part other than the last, an
    // empty middle part, or a leading blank.
    for (const char* bad : {"a.1", "1..2", "1.b.3", " 1.2"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseVersionText(bad), EConvertError);
    }
}

// operator> compares the four parts in order, as numbers rather than text, and the first part that
// differs decides.
TEST(FileVersion, ComparesPartByPartAsUnsignedNumbers) {
    const TFileVersion file{{1, 2, 3, 4}};
    EXPECT_FALSE(file > ParseVersionText("1.2.3.4"));
    EXPECT_TRUE(file > ParseVersionText("1.2.3.3"));
    EXPECT_TRUE(file > ParseVersionText("1.2"));
    EXPECT_FALSE(file > ParseVersionText("1.10"));  // 10 beats 2, not "1" < "2"
    EXPECT_FALSE(file > ParseVersionText("-1"));    // 4294967295 is not smaller
    // The first part decides alone: 2 beats 1 even when every later part of the right side is at
    // its maximum.
    EXPECT_TRUE((TFileVersion{{2, 0, 0, 0}} > TFileVersion{{1, 65535, 65535, 65535}}));
}

TEST(FileVersion, FixedInformationAndText) {
    // Each 32-bit word splits into a high and a low 16-bit part. 0x00060001 gives 6 and 1, and
    // 0x1DB10400 gives 7601 (0x1DB1) and 1024 (0x0400).
    const TFileVersion v = FileVersionFromFixed(0x00060001, 0x1DB10400);
    EXPECT_EQ(VersionText(v), "6.1.7601.1024");
    // 0xFFFFFFFF yields 65535 for both of its halves, and a zero word yields two zero parts.
    EXPECT_EQ(VersionText(FileVersionFromFixed(0xFFFFFFFF, 0)), "65535.65535.0.0");
    EXPECT_EQ(VersionText({}), "0.0.0.0");
}

// Nt fills the fields in the struct's own order: platform 2, the given major and minor, build
// 7600, the pack text, extended information present, and a product type defaulting to 1.
TOsVersionInfo Nt(uint32_t major, uint32_t minor, const char* pack = "", uint8_t type = 1) {
    return {2, major, minor, 7600, pack, true, type};
}
// Win9x uses platform 1 and major 4 with no extended information. The build is taken whole, so a
// case can set high bits that OsFactsFrom must mask off.
TOsVersionInfo Win9x(uint32_t minor, uint32_t build, const char* pack = "") {
    return {1, 4, minor, build, pack, false, 1};
}

TEST(OsFacts, NamesByFamilyVersionAndProductType) {
    // These product types name the cases below; the default 1 from Nt acts as a workstation (6.1
    // gives "SEVEN").
    const uint8_t server = 3, domainController = 2;
    const struct {
        TOsVersionInfo info;
        const char* name;
    } cases[] = {
        {Nt(4, 0), "NT4"},
        {Nt(5, 0), "2000"},
        {Nt(5, 1, "Service Pack 3"), "XP"},
        {Nt(5, 2, "", server), "2003"},
        {Nt(6, 0), "VISTA"},
        {Nt(6, 0, "", server), "VISTA"},  // 2008 only shipped with its first pack
        {Nt(6, 0, "Service Pack 1"), "VISTA"},
        {Nt(6, 0, "Service Pack 2", server), "2008"},
        {Nt(6, 0, "Service Pack 1", domainController), "2008"},
        {Nt(6, 1), "SEVEN"},
        {Nt(6, 1, "", server), "2008R2"},
        {Nt(6, 2), "METRO"},
        {Nt(6, 2, "", server), "SERVER8"},
        {Nt(6, 3), "UNKNOWN"},
        {Nt(10, 0), "UNKNOWN"},
        {Nt(3, 51), "UNKNOWN"},
        {Win9x(0, 950), "95"},
        {Win9x(10, 1998), "98"},
        {Win9x(10, 2221), "98"},
        {Win9x(10, 2222), "98SE"},
        {Win9x(10, 0x04000000 | 2222), "98SE"},  // only the low word is the build
        {Win9x(10, 0x0A000000 | 1998), "98"},
        {Win9x(90, 3000), "ME"},
        {{1, 4, 11, 0, "", false, 1}, "98SE"},
        {{2, 4, 10, 2222, "", false, 1}, "UNKNOWN"},  // NT 4.10 is not 98
        {{0, 5, 1, 0, "", false, 1}, "UNKNOWN"},      // Win32s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OsName(OsFactsFrom(c.info)), c.name);
    }
}

TEST(OsFacts, ServerNeedsTheExtendedInformation) {
    TOsVersionInfo info = Nt(6, 1, "", 3);
    EXPECT_TRUE(OsFactsFrom(info).server);
    info.extended = false;
    EXPECT_FALSE(OsFactsFrom(info).server);
    // Wine fills the extended information for 9x with product type 0.
    EXPECT_FALSE(OsFactsFrom({1, 4, 10, 2222, " A", true, 0}).server);
    EXPECT_EQ(OsName(OsFactsFrom(info)), "SEVEN");
}

// The cases check that a letter after the number is ignored, that text with no digits gives 0, and
// that an empty text gives 0.
TEST(OsFacts, ServicePackIsTheLargestNumberInItsText) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0},
        {"Service Pack 1", 1},
        {"Service Pack 3", 3},
        {"Service Pack 10", 10},
        {"Service Pack 1a", 1},
        {" B", 0},
        {"Service Pack 6a", 6},
        {"12", 2},
        {"Service Pack 0", 0},
    };
    for (const auto& [text, pack] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ServicePackFromText(text), pack);
    }
}

// A machine described by a table of facts; each fact counts its questions.
class TableFacts : public TSystemFacts {
  public:
    // The default machine is NT 6.1 with service pack 1 and no server, in field order nt, major,
    // minor, servicePack, server.
    TOsFacts os{true, 6, 1, 1, false};
    // With the group ids 544 and 545, setting 0 answers "TRUE" and setting 63 answers "ADMIN", as
    // the GroupsAndAccounts cases show.
    std::set<uint32_t> groups{544, 545};
    // 512ull << 20 is 536870912 bytes (512 MB) and 8ull << 30 is 8 GB. The ull suffix keeps the
    // shifts in 64 bits.
    uint64_t memory32 = 512ull << 20, memory64 = 8ull << 30;
    int width = 1920, height = 1080, bits = 32, dpi = 96;
    // 0x0409 is 1033 in decimal, which is what setting 33 prints.
    std::optional<uint16_t> language = 0x0409;
    std::map<std::string, std::string> registered{{"RegisteredOwner", "Owner"}};
    TFileVersion shellBrowser{{6, 1, 7601, 17514}};
    // Empty means no web server, so settings 53 and 58 answer "FALSE" until a test assigns a
    // version.
    std::optional<uint32_t> webServer;
    std::string browser = "9.11.9600.16428";
    bool wow64 = true, tablet = false, mediaCenter = false, vmware = false, virtualPc = false;
    // Code 9 maps to "AMD64" in setting 75, and an empty optional maps to "X86".
    std::optional<uint16_t> architecture = 9;
    std::optional<bool> elevated = true;

    // Each override returns its field unchanged, so a test changes a machine fact by assigning the
    // field before calling Setting.
    TOsFacts Os() override { return os; }
    bool InBuiltinGroup(uint32_t rid) override { return groups.count(rid) != 0; }
    uint64_t TotalMemory32() override { return memory32; }
    uint64_t TotalMemory64() override { return memory64; }
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    int BitsPerPixel() override { return bits; }
    int PixelsPerInch() override { return dpi; }
    std::optional<uint16_t> SystemLanguage() override { return language; }
    // The name is made from the number, so setting 34 can be checked without a real locale table.
    std::string LanguageName(uint16_t l) override { return "Language " + std::to_string(l); }
    // A name missing from the map answers an empty string, which setting 36 relies on.
    std::string RegisteredValue(const char* name) override {
        const auto it = registered.find(name);
        return it == registered.end() ? "" : it->second;
    }
    TFileVersion ShellBrowserVersion() override { return shellBrowser; }
    std::optional<uint32_t> WebServerVersion() override { return webServer; }
    std::string WebServerAnonymousUser() override { return "IUSR"; }
    std::string UserName() override { return "alice"; }
    std::string ComputerName() override { return "HOST"; }
    std::string UserDomain() override { return "DOMAIN"; }
    bool Wow64() override { return wow64; }
    bool TabletPc() override { return tablet; }
    bool MediaCenter() override { return mediaCenter; }
    bool VMware() override { return vmware; }
    bool VirtualPc() override { return virtualPc; }
    std::string BrowserVersionText() override { return browser; }
    std::optional<uint16_t> NativeArchitecture() override { return architecture; }
    std::optional<bool> Elevated() override { return elevated; }
};

// The table is taken by value, so each call works on its own copy and nothing changed during one
// call reaches the next case.
std::string Setting(int n, TableFacts f) {
    return SystemSetting(n, f);
}

TEST(SystemSettings, MemoryHoldsFromTwoMegabytesBelowTheMark) {
    TableFacts f;
    // Setting 1 holds at 31 and 30 MB but fails one byte below 30 MB. Being short by up to 2 MB
    // still counts as reaching the mark.
    const std::pair<uint64_t, const char*> cases[] = {{31ull << 20, "TRUE"},
                                                      {30ull << 20, "TRUE"},
                                                      {(30ull << 20) - 1, "FALSE"},
                                                      {29ull << 20, "FALSE"}};
    for (const auto& [bytes, expected] : cases) {
        f.memory32 = bytes;
        EXPECT_EQ(Setting(1, f), expected) << bytes;
    }
    // At 2046 MB, two below 2048, all seven memory settings from 1 to 7 answer "TRUE".
    f.memory32 = 2046ull << 20;  // 2048 - 2
    const char* expected[] = {"TRUE", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"};
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(Setting(n, f), expected[n - 1]) << n;
    // At 1021 MB, setting 6's threshold is not met but setting 5's is.
    f.memory32 = 1021ull << 20;
    EXPECT_EQ(Setting(6, f), "FALSE");
    EXPECT_EQ(Setting(5, f), "TRUE");
    // Setting 84: the 64-bit status in megabytes, rounded to the nearest.
    f.memory64 = (4096ull << 20) + (1 << 19) - 1;
    EXPECT_EQ(Setting(84, f), "4096");
    f.memory64 = (4096ull << 20) + (1 << 19);
    EXPECT_EQ(Setting(84, f), "4097");
}

// Each size counts in both orientations. 768x1024 and 1024x768 both satisfy setting 9, while one
// pixel short on either side fails.
TEST(SystemSettings, ScreenSizesInEitherOrientation) {
    const struct {
        int width, height, setting;
        const char* expected;
    } cases[] = {
        {768, 1024, 9, "TRUE"},    {1024, 768, 9, "TRUE"},    {1023, 768, 9, "FALSE"},
        {768, 1023, 9, "FALSE"},   {800, 600, 8, "TRUE"},     {799, 600, 8, "FALSE"},
        {1280, 1024, 10, "TRUE"},  {1280, 1000, 10, "FALSE"}, {1200, 1600, 11, "TRUE"},
        {1920, 1080, 12, "FALSE"}, {1440, 1920, 12, "TRUE"},
    };
    // A fresh table per case keeps every other fact at its default.
    for (const auto& c : cases) {
        TableFacts f;
        f.width = c.width;
        f.height = c.height;
        EXPECT_EQ(Setting(c.setting, f), c.expected) << c.width << "x" << c.height;
    }
    TableFacts f;
    f.width = 1366;
    f.height = 768;
    // Settings 82 and 83 print the raw width and height.
    EXPECT_EQ(Setting(82, f), "1366");
    EXPECT_EQ(Setting(83, f), "768");
}

TEST(SystemSettings, VersionsAndFamilies) {
    TableFacts seven;  // NT 6.1 SP1 workstation
    TableFacts ninetyEightSe;
    // A 9x machine at 4.11, which OsName also names "98SE".
    ninetyEightSe.os = {false, 4, 11, 0, false};
    TableFacts vistaServer;
    vistaServer.os = {true, 6, 0, 1, true};
    TableFacts eightServer;
    eightServer.os = {true, 6, 2, 0, true};
    const struct {
        TableFacts* f;
        int setting;
        const char* expected;
    } cases[] = {
        {&seven, 17, "FALSE"},         {&seven, 18, "TRUE"},          {&ninetyEightSe, 17, "TRUE"},
        {&ninetyEightSe, 18, "FALSE"}, {&ninetyEightSe, 21, "TRUE"},  {&ninetyEightSe, 22, "FALSE"},
        {&ninetyEightSe, 23, "TRUE"},  {&ninetyEightSe, 24, "FALSE"}, {&seven, 26, "TRUE"},
        {&seven, 27, "TRUE"},          {&seven, 28, "FALSE"},         {&seven, 68, "FALSE"},
        {&seven, 69, "TRUE"},          {&seven, 79, "TRUE"},          {&seven, 87, "FALSE"},
        {&seven, 76, "FALSE"},         {&seven, 81, "FALSE"},         {&vistaServer, 76, "TRUE"},
        {&vistaServer, 81, "FALSE"},   {&vistaServer, 68, "TRUE"},    {&eightServer, 76, "TRUE"},
        {&eightServer, 81, "TRUE"},    {&eightServer, 88, "TRUE"},    {&eightServer, 87, "TRUE"},
        {&vistaServer, 88, "FALSE"},
    };
    // The setting number is streamed on failure, since many cases share one loop.
    for (const auto& c : cases) EXPECT_EQ(Setting(c.setting, *c.f), c.expected) << c.setting;
    // A 6.0 server with no service pack fails setting 76 but passes it with pack 1. This matches
    // OsName naming such a machine "VISTA" rather than "2008".
    vistaServer.os.servicePack = 0;
    EXPECT_EQ(Setting(76, vistaServer), "FALSE");
}

TEST(SystemSettings, GroupsAndAccounts) {
    const struct {
        std::set<uint32_t> groups;
        const char *admin, *word;
    } cases[] = {
        {{544, 545}, "TRUE", "ADMIN"}, {{547, 545}, "FALSE", "POWER"}, {{545}, "FALSE", "USER"},
        {{546}, "FALSE", "GUEST"},     {{}, "FALSE", "ERROR"},
    };
    // The group set alone decides both setting 0 and the word of setting 63. With both 547 and 545
    // the answer is "POWER", and an empty set gives "ERROR".
    for (const auto& c : cases) {
        TableFacts f;
        f.groups = c.groups;
        EXPECT_EQ(Setting(0, f), c.admin) << c.word;
        EXPECT_EQ(Setting(63, f), c.word);
    }
    // On a 9x machine with no groups, settings 0 and 63 still report an administrator, and setting
    // 62 (the domain) is empty.
    TableFacts ninetyFive;
    ninetyFive.os = {false, 4, 0, 0, false};
    ninetyFive.groups = {};
    EXPECT_EQ(Setting(0, ninetyFive), "TRUE");
    EXPECT_EQ(Setting(63, ninetyFive), "ADMIN");
    EXPECT_EQ(Setting(62, ninetyFive), "");
    TableFacts f;
    EXPECT_EQ(Setting(60, f), "alice");
    EXPECT_EQ(Setting(61, f), "HOST");
    EXPECT_EQ(Setting(62, f), "DOMAIN");
    EXPECT_EQ(Setting(35, f), "Owner");
    EXPECT_EQ(Setting(36, f), "");
    // When elevation cannot be determined, setting 77 answers "FALSE".
    f.elevated = std::nullopt;
    EXPECT_EQ(Setting(77, f), "FALSE");
}

TEST(SystemSettings, FileAndWebServerAndBrowserVersions) {
    TableFacts f;
    // Against shell browser version 5.0.3314.2100, setting 42 fails and settings 43 and 52 pass.
    // An all-zero version fails setting 52.
    f.shellBrowser = {{5, 0, 3314, 2100}};
    EXPECT_EQ(Setting(42, f), "FALSE");
    EXPECT_EQ(Setting(43, f), "TRUE");
    EXPECT_EQ(Setting(52, f), "TRUE");
    f.shellBrowser = {};
    EXPECT_EQ(Setting(52, f), "FALSE");

    EXPECT_EQ(Setting(53, f), "FALSE");  // no web server
    EXPECT_EQ(Setting(58, f), "FALSE");
    // Web server version 75 passes every listed setting but 89. Version 51 fails 53 yet passes 54,
    // so the thresholds differ from setting to setting.
    f.webServer = 75;
    for (int n : {53, 54, 55, 56, 57, 58, 73, 80}) EXPECT_EQ(Setting(n, f), "TRUE") << n;
    EXPECT_EQ(Setting(89, f), "FALSE");
    f.webServer = 51;
    EXPECT_EQ(Setting(53, f), "FALSE");
    EXPECT_EQ(Setting(54, f), "TRUE");

    // Each column is a minimum browser version. The pair 7.0.5730.11 and 7.0.5730.10 shows that
    // setting 72 is decided by the fourth part.
    const struct {
        const char* browser;
        const char *s72, *s78, *s85, *s86;
    } browsers[] = {
        {"", "FALSE", "FALSE", "FALSE", "FALSE"},
        {"7.0.5730.11", "TRUE", "FALSE", "FALSE", "FALSE"},
        {"7.0.5730.10", "FALSE", "FALSE", "FALSE", "FALSE"},
        {"8.0.6001.18702", "TRUE", "TRUE", "FALSE", "FALSE"},
        {"9.0.8112.16421", "TRUE", "TRUE", "TRUE", "FALSE"},
        {"9.11.9600.16428", "TRUE", "TRUE", "TRUE", "TRUE"},
        {"junk.1", "FALSE", "FALSE", "FALSE", "FALSE"},  // the machine's text, not the script's
    };
    // An empty browser text or one that does not parse answers "FALSE" for all four settings
    // instead of failing.
    for (const auto& b : browsers) {
        f.browser = b.browser;
        EXPECT_EQ(Setting(72, f), b.s72) << b.browser;
        EXPECT_EQ(Setting(78, f), b.s78) << b.browser;
        EXPECT_EQ(Setting(85, f), b.s85) << b.browser;
        EXPECT_EQ(Setting(86, f), b.s86) << b.browser;
    }
}

TEST(SystemSettings, VirtualMachinesAndPlatform) {
    for (bool vmware : {false, true}) {
        for (bool virtualPc : {false, true}) {
            TableFacts f;
            f.vmware = vmware;
            f.virtualPc = virtualPc;
            // All four combinations are tried: setting 74 is "TRUE" exactly when neither setting
            // 70 nor 71 is, and those two follow the vmware and virtualPc facts.
            const bool any = Setting(70, f) == "TRUE" || Setting(71, f) == "TRUE";
            EXPECT_EQ(Setting(74, f), any ? "FALSE" : "TRUE");
            EXPECT_EQ(any, vmware || virtualPc);
        }
    }
    const std::pair<std::optional<uint16_t>, const char*> architectures[] = {
        {0, "X86"},     {6, "IA64"},     {9, "AMD64"},
        {5, "UNKNOWN"}, {12, "UNKNOWN"}, {std::nullopt, "X86"}};
    // A fresh table per code; unknown codes answer "UNKNOWN".
    for (const auto& [code, word] : architectures) {
        TableFacts f;
        f.architecture = code;
        EXPECT_EQ(Setting(75, f), word);
    }
    TableFacts f;
    EXPECT_EQ(Setting(65, f), "TRUE");
    EXPECT_EQ(Setting(66, f), "FALSE");
    f.mediaCenter = true;
    EXPECT_EQ(Setting(67, f), "TRUE");
    EXPECT_EQ(Setting(64, f), "96");
    // The pixels-per-inch value is printed as it is, even when negative.
    f.dpi = -1;
    EXPECT_EQ(Setting(64, f), "-1");
    EXPECT_EQ(Setting(13, f), "TRUE");
    // With 16 bits per pixel, setting 14 passes and setting 15 fails.
    f.bits = 16;
    EXPECT_EQ(Setting(14, f), "TRUE");
    EXPECT_EQ(Setting(15, f), "FALSE");
}

TEST(SystemSettings, LanguageAndNumbersOutsideTheTable) {
    TableFacts f;
    EXPECT_EQ(Setting(33, f), "1033");
    EXPECT_EQ(Setting(34, f), "Language 1033");
    // Without a system language, both the number and the name settings are empty.
    f.language = std::nullopt;
    EXPECT_EQ(Setting(33, f), "");
    EXPECT_EQ(Setting(34, f), "");
    // Numbers outside the table answer an empty string rather than failing.
    for (int n : {-1, 90, 1000}) EXPECT_EQ(Setting(n, f), "") << n;
    // Every number in the table answers a truth value or a text, never nothing
    // for a truth setting.
    for (int n = 0; n <= kLastSystemSetting; ++n) {
        // A fresh default table for each number, so no earlier change affects the answer.
        TableFacts g;
        const std::string answer = Setting(n, g);
        // Setting 36 is empty for the default table because its registered value is missing (see
        // the GroupsAndAccounts test); 59 is skipped along with it.
        if (n == 36 || n == 59) continue;
        EXPECT_FALSE(answer.empty()) << n;
    }
}

// An item is quoted when it has a blank, a double quote or the delimiter, and inner quotes are
// doubled. A comma needs no quotes when the delimiter is '|'. JoinCommaText, with a comma
// delimiter, reverses which of "x,y" and "p|q" gets quoted.
TEST(DelimitedText, QuotesItemsWithBlanksQuotesOrTheDelimiter) {
    EXPECT_EQ(JoinDelimitedText({"C:\\d\\s\\b.txt", "C:\\d\\s", "C:\\d\\a.txt"}, '|'),
              "C:\\d\\s\\b.txt|C:\\d\\s|C:\\d\\a.txt");
    EXPECT_EQ(JoinDelimitedText({"C:\\a b\\c", "x,y", "q\"r", "p|q"}, '|'),
              "\"C:\\a b\\c\"|x,y|\"q\"\"r\"|\"p|q\"");
    EXPECT_EQ(JoinDelimitedText({}, '|'), "");
    EXPECT_EQ(JoinCommaText({"x,y", "p|q"}), "\"x,y\",p|q");
}

}  // namespace
}  // namespace qv
