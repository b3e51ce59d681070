// What the query commands know of the operating system, worked out from the
// system's version information, and the names of "Get OS or SP Level". Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The system's version information as it reports it.
struct TOsVersionInfo {
    uint32_t platformId = 0;  // 1: the 9x family, 2: the NT family
    uint32_t major = 0, minor = 0;
    uint32_t buildNumber = 0;
    std::string servicePackText;
    bool extended = false;    // the extended information (product type) is there
    uint8_t productType = 1;  // 1: workstation, 2: domain controller, 3: server
};

struct TOsFacts {
    bool nt = false;
    uint32_t major = 0, minor = 0;  // 9x: 4.10 after build 2221 counts as 4.11
    uint32_t servicePack = 0;
    bool server = false;
};

TOsFacts OsFactsFrom(const TOsVersionInfo& info);
// The largest n from 10 down to 1 whose decimal text occurs in the text; 0 when none.
uint32_t ServicePackFromText(std::string_view text);
// major.minor at least the given version (the family is not considered).
bool OsVersionAtLeast(const TOsFacts& os, uint32_t major, uint32_t minor);
// "XP", "SEVEN", "98SE", ... or "UNKNOWN".
std::string OsName(const TOsFacts& os);

}  // namespace qv
