/*
 * Wraps the user locale's case-insensitive comparison and upper and lower case mapping in
 * functions over string_view. InstallLocaleTextCompare hands them to SetLocaleSameText and
 * SetLocaleCaseMap.
 */
#include "TextCompare.h"

#include <windows.h>

#include <string>

#include "LocaleText.h"
#include "ScriptImage.h"

namespace qv::win {

namespace {

bool SameTextUserLocale(std::string_view a, std::string_view b) {
    // Lengths are passed explicitly, so neither view needs a terminating NUL.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string UpperCaseUserLocale(std::string_view s) {
    std::string r(s);
    // The copy is converted in place; empty text is returned as it is, without calling the system.
    if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
}

std::string LowerCaseUserLocale(std::string_view s) {
    std::string r(s);
    if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
}

}  // namespace

void InstallLocaleTextCompare() {
    SetLocaleSameText(&SameTextUserLocale);
    SetLocaleCaseMap(&UpperCaseUserLocale, &LowerCaseUserLocale);
}

}  // namespace qv::win
