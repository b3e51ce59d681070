// The language name table: the languages a setup can be translated into, by
// Windows language identifier and by name.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr int kEnglishLanguageId = 1033;

// The English name of a language identifier's language as Windows knows it
// ("German" for 2055), or empty; the engine asks the system.
using TSystemLanguageNameFn = std::string (*)(int languageId);

// The table's name of the identifier. An identifier outside the table goes by the
// name that the system gives its language; "English" when nothing matches.
std::string LanguageName(int languageId, TSystemLanguageNameFn systemName = nullptr);
// The identifier of a name (letter case ignored); 1033 for an unknown name.
int LanguageId(std::string_view name);
// True when the name (letter case ignored) is in the table.
bool IsKnownLanguage(std::string_view name);

// "0407" (hexadecimal, as the system's locale settings give it) as 1031; 0 when
// the text is not a hexadecimal number.
int ParseLanguageIdText(std::string_view hex);

}  // namespace qv
