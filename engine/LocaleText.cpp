/*
 * Case conversion goes through the hooks SetLocaleCaseMap installs; a null hook falls back to the
 * A-Z mapping, and each hook is checked on its own.
 */
#include "LocaleText.h"

#include "TextUtil.h"

namespace qv {

namespace {

LocaleCaseFn g_upper = nullptr;
LocaleCaseFn g_lower = nullptr;

}  // namespace

void SetLocaleCaseMap(LocaleCaseFn upper, LocaleCaseFn lower) {
    g_upper = upper;
    g_lower = lower;
}

std::string LocaleUpperCase(std::string_view s) {
    return g_upper ? g_upper(s) : AsciiUpperCase(s);
}

std::string LocaleLowerCase(std::string_view s) {
    return g_lower ? g_lower(s) : AsciiLowerCase(s);
}

}  // namespace qv
