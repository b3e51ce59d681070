/*
 * ASCII-only text helpers: case mapping touches only A-Z and a-z, so every other byte passes
 * through unchanged. The search and replace functions share FindTextAscii, and the number parsers
 * accept nothing but an optional sign and digits, with no blanks skipped. The splitters return
 * copies of the pieces, so they do not depend on the input outliving them.
 */
#include "TextUtil.h"

#include <limits>

namespace qv {

std::string AsciiLowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

std::string AsciiUpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

size_t FindTextAscii(std::string_view hay, std::string_view needle, size_t from) {
    // An empty needle matches at from itself, so a caller looping on the result must advance on
    // its own; ReplaceAllTextAscii returns early for that case.
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size()) return std::string_view::npos;
    // Comparing the folded first byte before the full SameTextAscii call skips most positions
    // cheaply.
    const char first = AsciiLower(needle[0]);
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (AsciiLower(hay[i]) != first) continue;
        if (SameTextAscii(hay.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

std::string ReplaceAllTextAscii(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = FindTextAscii(text, from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Scanning resumes after the match, so matches never overlap and inserted text is not
        // searched again: replacing "aa" by "b" in "aaa" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string DigitsText(uint64_t value, unsigned base, size_t width) {
    std::string digits;
    // A do-while loop, so a zero value still yields one digit, "0"; digits come out least
    // significant first and are inserted at the front.
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value);
    // Width only pads and never cuts a longer number: DigitsText(255, 16, 1) is "FF".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::optional<int64_t> ParseInt64(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    // A lone sign or an empty text reaches the check below with nothing left and fails.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    // Magnitude in unsigned arithmetic, checked against constants (no division
    // per digit: on 32-bit targets a 64-bit division is a library call).
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    // A negative value may reach 2^63, one more than the positive limit: limitDiv10 is
    // 922337203685477580 either way, and the last digit may be at most 8 when negative, 7 when
    // positive.
    const uint64_t limitDiv10 = limit / 10;
    const unsigned limitMod10 = static_cast<unsigned>(limit % 10);
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        // A character below '0' wraps around to a large unsigned value, so this one comparison
        // with 9 rejects every non-digit.
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        if (digit > 9) return std::nullopt;
        // Checked before multiplying, so magnitude never passes the limit: "9223372036854775808"
        // fails at its last digit while "-9223372036854775808" is accepted.
        if (magnitude > limitDiv10 || (magnitude == limitDiv10 && digit > limitMod10))
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done in unsigned arithmetic, so a magnitude of 2^63 converts to the most
    // negative int64_t without signed overflow.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

std::optional<int32_t> ParseInt32(std::string_view s) {
    auto v = ParseInt64(s);
    // The range check runs on the 64-bit result, so "2147483648" and texts too large even for 64
    // bits both give nothing.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

bool IsGuid(std::string_view s) {
    // Positions 0 and 37 are the braces; inside, positions 9, 14, 19 and 24 must be hyphens and
    // every other one a hexadecimal digit, giving the 8-4-4-4-12 grouping.
    if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = s[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (i == 9 || i == 14 || i == 19 || i == 24 ? c != '-' : !hex) return false;
    }
    return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR directly followed by LF counts as one break, and a lone CR or LF as a break of its
        // own, so "a\n\nb" gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only a non-empty remainder becomes a line, which is why a final line break adds none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> SplitSkippingEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Using <= lets a text that ends in a separator run one more search that finds nothing; start
    // = end + 1, past the end, then stops the loop. "a,,b" with "," gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            out.push_back(text[i]);
            continue;
        }
        // The whole run of CR and LF that follows is skipped, so "a\r\n\r\nb" becomes "a b".
        out.push_back(' ');
        while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    }
    return out;
}

}  // namespace qv
