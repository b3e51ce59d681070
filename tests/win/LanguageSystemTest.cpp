// The language facts the engine takes from Windows, against what the system
// reports: names of language identifiers outside the table and the user's language.
#include <gtest/gtest.h>
#include <windows.h>

#include "LanguageTable.h"
#include "Localization.h"

namespace qv {
namespace {

TEST(SystemLanguage, IdentifiersOutsideTheTableGoByTheirLanguage) {
    const struct {
        int id;
        const char* name;
    } cases[] = {
        {2057, "English"},  // English (United Kingdom)
        {3081, "English"},  // English (Australia)
        {2055, "German"},   // German (Switzerland)
        {3079, "German"},   // German (Austria)
        {3084, "French"},   // French (Canada)
        {1031, "German"},   // in the table
        {1081, "English"},  // Hindi: no name of the table
    };
    for (const auto& c : cases) EXPECT_EQ(SystemLanguageName(c.id), c.name) << c.id;
}

TEST(SystemLanguage, UsersLanguageIsTheLocalesLanguage) {
    const int id = UserLanguageId(false);
    EXPECT_EQ(id, LANGIDFROMLCID(GetUserDefaultLCID()));
    EXPECT_NE(UserLanguageId(true), 0);
}

}  // namespace
}  // namespace qv
