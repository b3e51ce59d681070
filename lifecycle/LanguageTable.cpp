/*
 * Maps Windows language identifiers to the names that setups and translation files use, in both
 * directions, through one fixed table that is searched from the top. Name lookups ignore ASCII
 * letter case. An identifier outside the table may go by a name the caller's system function
 * supplies, but only when that name is itself in the table; every other miss ends on English. The
 * file also parses the hexadecimal identifier text that locale settings give.
 */
#include "LanguageTable.h"

#include "TextUtil.h"

namespace qv {

namespace {

struct TLanguageRow {
    int id;
    const char* name;
};

// The names are the ones setups and their translation files use ("Portugese" too).
constexpr TLanguageRow kLanguages[] = {
    {1025, "Arabic"},
    {1027, "Catalan"},
    {1028, "Chinese (Taiwan)"},
    {2052, "Chinese (PRC)"},
    {1029, "Czech"},
    {1030, "Danish"},
    {1031, "German"},
    {1032, "Greek"},
    {1033, "English"},
    {3082, "Spanish"},
    {1061, "Estonian"},
    {1035, "Finnish"},
    {1036, "French"},
    {1037, "Hebrew"},
    {1038, "Hungarian"},
    {1040, "Italian"},
    {1041, "Japanese"},
    {1042, "Korean"},
    {1063, "Lithuanian"},
    {1062, "Latvian"},
    {1043, "Dutch"},
    {1044, "Norwegian"},
    {1045, "Polish"},
    {1046, "Portugese (Brazil)"},
    {2070, "Portugese (Portugal)"},
    {1048, "Romanian"},
    {1049, "Russian"},
    {1050, "Croatian"},
    {1051, "Slovak"},
    {1053, "Swedish"},
    {1054, "Thai"},
    {1055, "Turkish"},
    {1060, "Slovenian"},
    {1066, "Vietnamese"},
    {1069, "Basque"},
};

// Table names are distinct, so the first match is the only one; an empty name matches no row and
// gives nullptr.
const TLanguageRow* FindName(std::string_view name) {
    for (const auto& row : kLanguages)
        if (SameTextAscii(row.name, name)) return &row;
    return nullptr;
}

}  // namespace

std::string LanguageName(int languageId, TSystemLanguageNameFn systemName) {
    for (const auto& row : kLanguages)
        if (row.id == languageId) return row.name;
    // The system's name is used only to find a row, so the result is always spelled as the table
    // spells it. A language the system names but the table lacks still ends on "English".
    if (systemName) {
        if (const TLanguageRow* row = FindName(systemName(languageId))) return row->name;
    }
    return "English";
}

int LanguageId(std::string_view name) {
    const TLanguageRow* row = FindName(name);
    return row ? row->id : kEnglishLanguageId;
}

bool IsKnownLanguage(std::string_view name) {
    return FindName(name) != nullptr;
}

// Checking the value after each digit keeps it at or below 0xFFFF before the next multiply, so the
// int cannot overflow. For example, "10000" reaches 4096 after four digits, and the fifth gives
// 65536, which returns 0. A valid "0" also gives 0, the same as an error.
int ParseLanguageIdText(std::string_view hex) {
    if (hex.empty() || hex.size() > 8) return 0;
    int value = 0;
    for (char c : hex) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return 0;
        value = value * 16 + d;
        if (value > 0xFFFF) return 0;  // a language identifier is 16 bits
    }
    return value;
}

}  // namespace qv
