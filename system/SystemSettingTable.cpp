/*
 * Answers each numbered system setting from the facts a TSystemFacts reports. SystemSetting first
 * asks TextSetting, which answers the numbers that give text and returns nullopt for the rest.
 * Those numbers go to TruthSetting, whose answer comes back through BoolToText. Each number from 0
 * to 89 is handled by exactly one of the two. Ranges of numbers map onto threshold tables by their
 * offset from the first number of the range.
 */
#include "SystemSettingTable.h"

#include <utility>

#include "ConvertError.h"
#include "ScriptVariables.h"

namespace qv {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// These are the relative ids of built-in groups that are passed to InBuiltinGroup.
enum : uint32_t { kAdministrators = 544, kUsers = 545, kGuests = 546, kPowerUsers = 547 };

struct TScreen {
    int width, height;
};
const TScreen kScreens[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
const int kBitsPerPixel[] = {8, 16, 24, 32};
const std::pair<uint32_t, uint32_t> kOsVersions[] = {{4, 0}, {4, 10}, {4, 11}, {4, 90},
                                                     {4, 0}, {5, 0},  {5, 1},  {5, 2}};
// Settings 37 to 52: the shell browser (shdocvw.dll) at least this version.
const TFileVersion kShellBrowserVersions[] = {
    {{6, 0, 2800, 1106}}, {{6, 0, 2600, 0}},     {{5, 5, 4807, 2300}}, {{5, 5, 4522, 1800}},
    {{5, 5, 4134, 100}},  {{5, 0, 3502, 5400}},  {{5, 0, 3314, 2100}}, {{5, 0, 2919, 6307}},
    {{5, 0, 2014, 213}},  {{4, 72, 3612, 1707}}, {{4, 72, 3110, 3}},   {{4, 72, 2106, 7}},
    {{4, 71, 1712, 5}},   {{4, 70, 1300, 0}},    {{4, 70, 1215, 0}},   {{4, 70, 1155, 0}}};
// Settings 53 to 58: the web server at least this major x 10 + minor.
const uint32_t kWebServerVersions[] = {60, 51, 50, 40, 30, 20};

bool ScreenAtLeast(TSystemFacts& facts, const TScreen& s) {
    const int w = facts.ScreenWidth(), h = facts.ScreenHeight();
    // Either orientation counts, so a 768 x 1024 screen meets the 1024 x 768 threshold.
    return (w >= s.width && h >= s.height) || (w >= s.height && h >= s.width);
}

bool WebServerAtLeast(TSystemFacts& facts, uint32_t version) {
    const std::optional<uint32_t> v = facts.WebServerVersion();
    // A missing web server never meets any threshold.
    return v && *v >= version;
}

// Internet Explorer's version text; a text that is not a version counts as too old.
bool BrowserAtLeast(TSystemFacts& facts, const TFileVersion& version) {
    try {
        // Any text that ParseVersionText rejects answers false instead of ending the command.
        return ParseVersionText(facts.BrowserVersionText()) >= version;
    } catch (const EConvertError&) {
        return false;
    }
}

std::string GroupWord(TSystemFacts& facts) {
    // Non-NT systems always count as administrator. The groups are checked in order and the first
    // match wins, so an administrator who is also in Users gets "ADMIN"; no match gives "ERROR".
    if (!facts.Os().nt) return "ADMIN";
    const std::pair<uint32_t, const char*> groups[] = {
        {kAdministrators, "ADMIN"}, {kPowerUsers, "POWER"}, {kUsers, "USER"}, {kGuests, "GUEST"}};
    for (const auto& [rid, word] : groups)
        if (facts.InBuiltinGroup(rid)) return word;
    return "ERROR";
}

std::string Architecture(TSystemFacts& facts) {
    // A missing architecture counts as 0, which reads "X86".
    switch (facts.NativeArchitecture().value_or(0)) {
        case 0:
            return "X86";
        case 6:
            return "IA64";
        case 9:
            return "AMD64";
        default:
            return "UNKNOWN";
    }
}

bool ServerAtLeast(TSystemFacts& facts, uint32_t major, uint32_t minor) {
    const TOsFacts os = facts.Os();
    // Both a server edition and the version are required.
    return os.server && OsVersionAtLeast(os, major, minor);
}

// The settings that give a text.
std::optional<std::string> TextSetting(int n, TSystemFacts& facts) {
    switch (n) {
        case 33: {
            const auto language = facts.SystemLanguage();
            // Settings 33 and 34 give empty text when winver.exe reports no language.
            return language ? std::to_string(*language) : std::string();
        }
        case 34: {
            const auto language = facts.SystemLanguage();
            return language ? facts.LanguageName(*language) : std::string();
        }
        case 35:
            return facts.RegisteredValue("RegisteredOwner");
        case 36:
            return facts.RegisteredValue("RegisteredOrganization");
        case 59:
            return facts.WebServerAnonymousUser();
        case 60:
            return facts.UserName();
        case 61:
            return facts.ComputerName();
        case 62:
            return facts.Os().nt ? facts.UserDomain() : std::string();
        case 63:
            return GroupWord(facts);
        case 64:
            return std::to_string(facts.PixelsPerInch());
        case 75:
            return Architecture(facts);
        case 82:
            return std::to_string(facts.ScreenWidth());
        case 83:
            return std::to_string(facts.ScreenHeight());
        case 84:
            // Rounds to the nearest MiB: 2,147,000,000 bytes is 2047.53 MiB and gives "2048".
            return std::to_string((facts.TotalMemory64() + kMiB / 2) / kMiB);
        default:
            // nullopt hands the number on to TruthSetting.
            return std::nullopt;
    }
}

bool TruthSetting(int n, TSystemFacts& facts) {
    // The threshold doubles from 30 MiB (n=1: 32 - 2) up to 2046 MiB (n=7: 2048 - 2), using the
    // 32-bit memory figure.
    if (n >= 1 && n <= 7) return facts.TotalMemory32() >= ((uint64_t(32) << (n - 1)) - 2) * kMiB;
    // Each range is indexed by offset; for example, setting 10 uses kScreens[2], which is 1280 x
    // 1024.
    if (n >= 8 && n <= 12) return ScreenAtLeast(facts, kScreens[n - 8]);
    if (n >= 13 && n <= 16) return facts.BitsPerPixel() >= kBitsPerPixel[n - 13];
    if (n >= 19 && n <= 26) {
        const auto [major, minor] = kOsVersions[n - 19];
        return OsVersionAtLeast(facts.Os(), major, minor);
    }
    // Settings 27 to 32 ask for at least service pack 1 to 6.
    if (n >= 27 && n <= 32) return facts.Os().servicePack >= uint32_t(n - 26);
    if (n >= 37 && n <= 52) return facts.ShellBrowserVersion() >= kShellBrowserVersions[n - 37];
    // Thresholds are major x 10 + minor, so setting 54 needs at least 51, which is 5.1.
    if (n >= 53 && n <= 58) return WebServerAtLeast(facts, kWebServerVersions[n - 53]);
    switch (n) {
        case 0:
            // On non-NT systems this is true without checking any group.
            return !facts.Os().nt || facts.InBuiltinGroup(kAdministrators);
        case 17:
            return !facts.Os().nt;
        case 18:
            return facts.Os().nt;
        case 65:
            return facts.Wow64();
        case 66:
            return facts.TabletPc();
        case 67:
            return facts.MediaCenter();
        case 68:
            return facts.Os().server;
        case 69:
            return OsVersionAtLeast(facts.Os(), 6, 0);
        case 70:
            return facts.VMware();
        case 71:
            return facts.VirtualPc();
        case 72:
            return BrowserAtLeast(facts, {{7, 0, 5730, 11}});
        case 73:
            return WebServerAtLeast(facts, 70);
        case 74:
            // True only when neither virtual machine probe answers.
            return !facts.VMware() && !facts.VirtualPc();
        case 76: {
            const TOsFacts os = facts.Os();
            // Setting 76 is true for a server at 6.0 with a service pack, or for a server at 6.1
            // or later.
            const bool vistaServerPack = os.major == 6 && os.minor == 0 && os.servicePack >= 1;
            return os.server && (vistaServerPack || OsVersionAtLeast(os, 6, 1));
        }
        case 77:
            // An unknown elevation state counts as not elevated.
            return facts.Elevated().value_or(false);
        case 78:
            return BrowserAtLeast(facts, {{8, 0, 6001, 18702}});
        case 79:
            return OsVersionAtLeast(facts.Os(), 6, 1);
        case 80:
            return WebServerAtLeast(facts, 75);
        case 81:
            return ServerAtLeast(facts, 6, 1);
        case 85:
            return BrowserAtLeast(facts, {{9, 0, 8112, 16421}});
        case 86:
            return BrowserAtLeast(facts, {{9, 10, 8102, 0}});
        case 87:
            return OsVersionAtLeast(facts.Os(), 6, 2);
        case 88:
            return ServerAtLeast(facts, 6, 2);
        case 89:
            return WebServerAtLeast(facts, 80);
        default:
            return false;
    }
}

}  // namespace

std::string SystemSetting(int number, TSystemFacts& facts) {
    // A number outside the table stores empty text, as the text settings do when
    // they have nothing to say.
    if (number < 0 || number > kLastSystemSetting) return {};
    // A text answer wins; only numbers without one are treated as true/false settings.
    if (std::optional<std::string> text = TextSetting(number, facts)) return *text;
    return BoolToText(TruthSetting(number, facts));
}

}  // namespace qv
