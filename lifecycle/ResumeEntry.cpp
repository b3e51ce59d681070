#include "ResumeEntry.h"

#ifdef _WIN32
#include <windows.h>

#include "ExternalNames.h"
#endif

namespace qv {

std::string ResumeEntryName(std::string_view productCode) {
    return std::string(productCode.substr(productCode.empty() ? 0 : 1, 8));
}

#ifdef _WIN32
void DeleteResumeEntries(std::string_view productCode) {
    const std::string name = ResumeEntryName(productCode);
    if (name.empty()) return;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const char* key : {reg::kRunOnce, reg::kRun}) {
            HKEY h = nullptr;
            if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) continue;
            RegDeleteValueA(h, name.c_str());
            RegCloseKey(h);
        }
    }
}
#endif

}  // namespace qv
