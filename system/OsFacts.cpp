/*
 * Turns raw version information into TOsFacts and names the result. OsFactsFrom decides the
 * family, Second Edition of 98, the service pack and the server role. OsName applies the NT 6.x
 * rules or looks the facts up in kNames.
 */
#include "OsFacts.h"

namespace qv {

namespace {

constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kLastPlainNinetyEightBuild = 2221;
constexpr uint8_t kDomainController = 2, kServer = 3;

struct TOsName {
    bool nt;
    uint32_t major, minor;
    const char* name;
};

const TOsName kNames[] = {
    {true, 4, 0, "NT4"}, {true, 5, 0, "2000"}, {true, 5, 1, "XP"},     {true, 5, 2, "2003"},
    {false, 4, 0, "95"}, {false, 4, 10, "98"}, {false, 4, 11, "98SE"}, {false, 4, 90, "ME"},
};

}  // namespace

uint32_t ServicePackFromText(std::string_view text) {
    // Counting down makes 10 win over 1 for "Service Pack 10", whose text contains both.
    for (uint32_t n = 10; n >= 1; --n)
        if (text.find(std::to_string(n)) != std::string_view::npos) return n;
    return 0;
}

TOsFacts OsFactsFrom(const TOsVersionInfo& info) {
    TOsFacts os;
    os.nt = info.platformId == kPlatformNt;
    os.major = info.major;
    os.minor = info.minor;
    // Only the low word of the build number is compared. For example, 4.10 with build 2222 gets
    // minor 11 and is named 98SE.
    if (!os.nt && os.major == 4 && os.minor == 10 &&
        (info.buildNumber & 0xFFFF) > kLastPlainNinetyEightBuild)
        os.minor = 11;
    os.servicePack = ServicePackFromText(info.servicePackText);
    // A server or domain controller; a 9x system that fills the extended
    // information (as Wine does) leaves the product type 0, which is neither.
    os.server =
        info.extended && (info.productType == kServer || info.productType == kDomainController);
    return os;
}

bool OsVersionAtLeast(const TOsFacts& os, uint32_t major, uint32_t minor) {
    return os.major > major || (os.major == major && os.minor >= minor);
}

std::string OsName(const TOsFacts& os) {
    if (os.nt && os.major == 6) {
        switch (os.minor) {
            case 0:
                // NT 6.0 is named 2008 only when it has both the server role and a service pack of
                // at least 1; otherwise it is VISTA, even on a server.
                return os.servicePack >= 1 && os.server ? "2008" : "VISTA";
            case 1:
                return os.server ? "2008R2" : "SEVEN";
            case 2:
                return os.server ? "SERVER8" : "METRO";
            default:
                return "UNKNOWN";
        }
    }
    for (const TOsName& n : kNames)
        if (n.nt == os.nt && n.major == os.major && n.minor == os.minor) return n.name;
    return "UNKNOWN";
}

}  // namespace qv
