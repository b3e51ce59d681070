// "Mathematics": 64-bit integer arithmetic on two operands, selected by an
// operation number, with a seedable pseudo-random generator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ScriptVariables.h"

namespace qv {

// The generator's state; one instance lives for the whole run, all zero at start.
struct TRandomGenerator {
    int32_t multiplier = 0;
    int32_t increment = 0;
    int32_t state = 0;
};

// Operations, by number:
//   0 A+B   1 A-B   2 A*B   3 A div B (toward zero)   4 A mod B (sign of A)
//   5 and   6 or    7 xor   8 A shl B   9 A shr B (zero fill)   10 not A
//   11 character code of the first character of the text A (0 when empty)
//   12 the one-character text whose code is the low 8 bits of A
//   13 seed: multiplier := low 32 bits of A, increment := low 32 bits of B; A+B
//   14 state := low 32 bits of A; A
//   15 next: n := multiplier*state+increment (32-bit, wrapping); state := n mod 32767;
//      n mod A
// Arithmetic wraps around in 64 bits. Returns nothing for an operation outside 0-15.
//
// Raw parameters as stored in the image: operand A and B are expanded, then read
// as decimal 64-bit integers (A as text for operation 11; B only for operations
// below 10 and 13); the operation number is read without expansion. Raises
// EConvertError for a value that is not a decimal integer, EDivByZero for
// operations 3, 4 and 15 with a zero divisor.
std::optional<std::string> RunMathematics(const ScriptVariables& vars, TRandomGenerator& generator,
                                          std::string_view a, std::string_view b,
                                          std::string_view operation);

}  // namespace qv
