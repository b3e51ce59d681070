#include "TextCompare.h"

#include <windows.h>

#include <string>

#include "ScriptImage.h"

namespace qv::win {

namespace {

bool SameTextUserLocale(std::string_view a, std::string_view b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

void InstallLocaleTextCompare() {
    SetLocaleSameText(&SameTextUserLocale);
}

}  // namespace qv::win
