// "Evaluate Expression": a small boolean language over double-quoted operands.
//
//   list       := primary { word primary }        word: "and" | "or", equal precedence,
//                                                 left to right, both sides always parsed
//   primary    := "(" list ")" | comparison
//   comparison := operand operator operand        operator: = <> <= < >= >
//   operand    := '"' { char | '""' } '"'         '""' stands for one '"'
//
// Blanks (the space character) may stand between tokens; "and" and "or" must be
// followed by a blank or a quote. Two operands that are both integers (optional
// sign and decimal digits) compare as 32-bit numbers, others as text in byte order.
#pragma once

#include <string>
#include <string_view>

#include "ScriptVariables.h"

namespace qv {

// The block check's message for an expression that IsValidExpression refuses.
inline constexpr std::string_view kExpressionSyntaxError =
    "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the "
    "correct syntax.";

// "TRUE", "FALSE", or "ERROR" when the text does not parse or text is left over.
// Raises EConvertError for an integer operand that does not fit in 32 bits.
std::string EvaluateExpression(std::string_view text);

// The check at compile time: every "$" becomes a double quote, so each reference
// reads as a quoted operand; valid when the result is not "ERROR". EConvertError
// propagates, as at run time.
bool IsValidExpression(std::string_view text);

// Replaces each reference to an existing variable by its expanded value as one
// quoted operand (inner double quotes doubled, so a value compares exactly as it is).
std::string ExpandExpressionText(const ScriptVariables& vars, std::string_view text);

// The command's evaluation: the expression parameter as stored in the image,
// expanded into quoted operands, then evaluated. The result variable is the caller's.
std::string RunEvaluateExpression(const ScriptVariables& vars, std::string_view expression);

}  // namespace qv
