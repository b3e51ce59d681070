/*
 * Decides the conditions of If, Else If, While and Until, with the integer and version parsing
 * they rely on. EvaluateCondition may first translate the variable and value through a
 * process-wide translator. It then picks by comparison code: 5 tests definition, 6 compares
 * versions, and 0 to 4 compare as numbers when both sides pass ConditionInteger, otherwise as
 * text. The negate flag then flips the outcome.
 */
#include "Condition.h"

#include <array>
#include <atomic>

#include "ConvertError.h"
#include "ExternalNames.h"
#include "TextUtil.h"

namespace qv {

namespace {

std::atomic<TranslateParameterFn> g_translate{nullptr};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty part is never contained, so codes 1 and 3 with an empty value are false, where find
// would report a match.
bool Contains(std::string_view text, std::string_view part, bool ignoreCase) {
    if (part.empty()) return false;
    return ignoreCase ? FindTextAscii(text, part) != std::string_view::npos
                      : text.find(part) != std::string_view::npos;
}

bool CompareText(int code, std::string_view value, std::string_view with) {
    switch (code) {
        case 0:
            return value == with;
        case 1:
            return Contains(value, with, false);
        case 2:
            return value > with;  // byte order: char_traits<char> compares as unsigned
        case 3:
            return Contains(value, with, true);
        case 4:
            return SameTextAscii(value, with);
        default:
            return false;
    }
}

// Between numbers, the contains codes 1 and 3 and code 4 all mean equality: "12" against "1" is
// false, though the text contains it.
bool CompareNumbers(int code, int32_t value, int32_t with) {
    switch (code) {
        case 0:
        case 1:
        case 3:
        case 4:
            return value == with;
        case 2:
            return value > with;
        default:
            return false;
    }
}

}  // namespace

void SetConditionTranslator(TranslateParameterFn fn) {
    g_translate.store(fn);
}

std::optional<int32_t> ConditionInteger(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty or all-blank text, or a sign or prefix with no digits after it, is not an integer;
    // trailing blanks fail in the digit loop.
    if (i == s.size()) return std::nullopt;
    // Checked after each digit, so v never nears 64-bit overflow. "-2147483648" reaches v =
    // 2147483648, and 0u - 0x80000000 wraps to INT32_MIN; "$FFFFFFFF" gives -1.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (v > limit) return std::nullopt;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

std::array<int32_t, 4> VersionParts(std::string_view text) {
    std::array<int32_t, 4> parts{};
    // "1.2" gives {1,2,0,0}; "1.2.3.4.5" stops after the fourth part and ignores 5. Only the last
    // part may be non-numeric and count as 0, since earlier parts go through StrToInt32.
    for (int32_t& part : parts) {
        if (text.empty()) break;
        const size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            part = ParseInt32(text).value_or(0);
            text = {};
        } else {
            part = StrToInt32(text.substr(0, dot));
            text.remove_prefix(dot + 1);
        }
    }
    return parts;
}

// std::array compares part by part, so "1.10" is greater than "1.9", unlike as text.
bool VersionGreater(std::string_view a, std::string_view b) {
    return VersionParts(a) > VersionParts(b);
}

bool EvaluateCondition(const ScriptVariables& vars, std::string_view commandId,
                       std::string_view variable, std::string_view code, std::string_view value,
                       std::string_view negate) {
    // Copies only when a translation is made.
    std::string nameStore, withStore;
    std::string_view nameText = variable, withText = value;
    if (const TranslateParameterFn fn = g_translate.load();
        fn && !vars.GetVariable(var::LANGUAGE).empty()) {
        nameStore = fn(variable, commandId, 1);
        withStore = fn(value, commandId, 2);
        nameText = nameStore;
        withText = withStore;
    }
    // A code that is not a number becomes -1 and matches no branch, leaving outcome false so only
    // the negate flag decides.
    const int comparison = ParseInt32(code).value_or(-1);
    bool outcome = false;
    if (comparison == 5) {
        outcome = vars.IsDefined(nameText);
    } else if (comparison >= 0 && comparison <= 6) {
        // "$NAME$" is reduced to NAME; a plain name gives empty and is used as written. Code 5
        // above tests the name as given.
        std::string name = ReferenceName(nameText);
        if (name.empty()) name = nameText;
        const std::string current = vars.ExpandText(vars.GetVariable(name));
        const std::string with = vars.ExpandText(withText);
        if (comparison == 6) {
            outcome = VersionGreater(current, with);
        } else {
            // "10" against "9" compares as numbers; "10" against "9a" falls back to text, where
            // "10" > "9a" is false by byte order.
            const auto x = ConditionInteger(current), y = ConditionInteger(with);
            outcome = x && y ? CompareNumbers(comparison, *x, *y)
                             : CompareText(comparison, current, with);
        }
    }
    return outcome != TextToBool(negate);
}

}  // namespace qv
