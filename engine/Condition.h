// The condition of "If", "Else If", "While" and "Until": one variable compared
// with one value by a numbered comparison, optionally negated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ScriptVariables.h"

namespace qv {

// The translation of a command's localizable text (ordinal from 1) into the
// selected setup language. Until localization installs one, texts stay as written.
using TranslateParameterFn = std::string (*)(std::string_view text, std::string_view commandId,
                                             int ordinal);
void SetConditionTranslator(TranslateParameterFn fn);

// The outcome of a condition, after negation. Parameters as stored in the image:
// variable (a name or "$NAME$"), comparison code "0".."6", comparison value (may
// hold references), negate flag. Raises EConvertError for a bad version part (code 6).
bool EvaluateCondition(const ScriptVariables& vars, std::string_view commandId,
                       std::string_view variable, std::string_view code, std::string_view value,
                       std::string_view negate);

// True when version a is greater than b, compared as four integer parts
// ("1.2" is 1.2.0.0; parts after the fourth are ignored). A part before a "." that
// is not a decimal integer raises EConvertError; a last part that is not one counts as 0.
bool VersionGreater(std::string_view a, std::string_view b);
// The four parts of a version text as VersionGreater reads them.
std::array<int32_t, 4> VersionParts(std::string_view text);

// The integer rule of conditions: leading blanks, optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x"; nothing after the digits.
// Hexadecimal values up to FFFFFFFF wrap into the signed range.
std::optional<int32_t> ConditionInteger(std::string_view text);

}  // namespace qv
