// Small text helpers shared by the portable modules: ASCII letter case, strict
// decimal parsing, line splitting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string AsciiLowerCase(std::string_view s);
std::string AsciiUpperCase(std::string_view s);
// Equal when the texts differ at most in the case of the letters A-Z.
inline bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}
// Position of the first occurrence of needle at or after from, ignoring A-Z case; npos if none.
size_t FindTextAscii(std::string_view hay, std::string_view needle, size_t from = 0);
// Every occurrence of from (ignoring A-Z case) replaced by to, left to right, no rescanning.
std::string ReplaceAllTextAscii(std::string_view text, std::string_view from, std::string_view to);

// Strict decimal integers: optional sign, digits only, no blanks, no overflow.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<int32_t> ParseInt32(std::string_view s);

// Digits of a number in a base (2 to 16, upper-case letters), zeros in front up
// to the width: DigitsText(7, 10, 2) is "07", DigitsText(0xAB, 16, 4) is "00AB".
// (Without the C runtime's formatted printing, which the engine does not link.)
std::string DigitsText(uint64_t value, unsigned base, size_t width = 1);

// The text on one line, for logs: every run of CR and LF becomes one blank.
std::string OneLine(std::string_view text);

// A GUID in braces: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hexadecimal digits
// in either case.
bool IsGuid(std::string_view s);

// Splits a text into lines at CR LF, LF or CR. A final line break does not open
// another line, so "a\r\nb\r\n" gives two lines.
std::vector<std::string> SplitLines(std::string_view text);

// The pieces of a text between any of the separator characters, empty ones skipped.
std::vector<std::string> SplitSkippingEmpty(std::string_view text, std::string_view separators);

}  // namespace qv
