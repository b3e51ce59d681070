/*
 * RunMathematics expands and parses the operands and answers the text operations 11 and 12 itself.
 * Compute does the rest on the unsigned 64-bit bits and converts back, so overflow wraps instead
 * of being undefined. Only operations 13, 14 and 15 change the generator.
 */
#include "Mathematics.h"

#include <limits>

#include "ConvertError.h"

namespace qv {

namespace {

// Two's complement wrap-around without signed overflow.
int64_t Wrap(uint64_t bits) {
    return static_cast<int64_t>(bits);
}
uint64_t Bits(int64_t v) {
    return static_cast<uint64_t>(v);
}

int64_t Divide(int64_t a, int64_t b) {
    if (b == 0) throw EDivByZero();
    // Negating through unsigned arithmetic keeps INT64_MIN / -1, which would overflow as a signed
    // division, at INT64_MIN.
    if (b == -1) return Wrap(0 - Bits(a));  // INT64_MIN div -1 wraps to itself
    return a / b;
}

int64_t Remainder(int64_t a, int64_t b) {
    if (b == 0) throw EDivByZero();
    // Any value mod -1 is 0; answering early avoids INT64_MIN % -1, which overflows.
    if (b == -1) return 0;
    return a % b;
}

// Shift counts outside 0-63 shift every bit out.
int64_t ShiftLeft(int64_t a, int64_t count) {
    return count < 0 || count > 63 ? 0 : Wrap(Bits(a) << count);
}

int64_t ShiftRight(int64_t a, int64_t count) {
    // The shift runs on the unsigned bits, so the vacated high bits fill with zero even for a
    // negative A.
    return count < 0 || count > 63 ? 0 : Wrap(Bits(a) >> count);
}

int32_t Low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(Bits(v)));
}

int64_t NextRandom(TRandomGenerator& g, int64_t modulus) {
    if (modulus == 0) throw EDivByZero();
    // The multiply-add is done in uint32_t so it wraps; e.g. multiplier 3, state 5 and increment 7
    // give 22, the state becomes 22, and with A = 10 the result is 2.
    const uint32_t n32 = static_cast<uint32_t>(g.multiplier) * static_cast<uint32_t>(g.state) +
                         static_cast<uint32_t>(g.increment);
    const int32_t n = static_cast<int32_t>(n32);
    // The % keeps the sign of n, so a negative n leaves a negative state.
    g.state = n % 32767;
    return Remainder(n, modulus);
}

int64_t Compute(int64_t op, int64_t a, int64_t b, TRandomGenerator& g) {
    switch (op) {
        case 0:
            return Wrap(Bits(a) + Bits(b));
        case 1:
            return Wrap(Bits(a) - Bits(b));
        case 2:
            return Wrap(Bits(a) * Bits(b));
        case 3:
            return Divide(a, b);
        case 4:
            return Remainder(a, b);
        case 5:
            return a & b;
        case 6:
            return a | b;
        case 7:
            return a ^ b;
        case 8:
            return ShiftLeft(a, b);
        case 9:
            return ShiftRight(a, b);
        case 10:
            return ~a;
        case 13:
            g.multiplier = Low32(a);
            g.increment = Low32(b);
            return Wrap(Bits(a) + Bits(b));
        case 14:
            g.state = Low32(a);
            return a;
        default:
            return NextRandom(g, a);  // 15
    }
}

}  // namespace

std::optional<std::string> RunMathematics(const ScriptVariables& vars, TRandomGenerator& generator,
                                          std::string_view a, std::string_view b,
                                          std::string_view operation) {
    const int64_t op = StrToInt64(operation);
    if (op == 11) {
        const std::string text = vars.ExpandText(a);
        return std::to_string(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
    }
    const int64_t x = StrToInt64(vars.ExpandText(a));
    // B is neither expanded nor parsed for operations 10, 12, 14 and 15, but it is read for a
    // negative operation number, which then returns nothing.
    const int64_t y = op < 10 || op == 13 ? StrToInt64(vars.ExpandText(b)) : 0;
    // Operation 12 answers before the range check; e.g. A = 321 keeps the low byte, 65.
    if (op == 12) return std::string(1, static_cast<char>(static_cast<unsigned char>(Bits(x))));
    if (op < 0 || op > 15) return std::nullopt;
    return std::to_string(Compute(op, x, y, generator));
}

}  // namespace qv
