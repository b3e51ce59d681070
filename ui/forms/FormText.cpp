/*
 * Converts a form's object tree to and from a readable text notation. ParseFormText first runs the
 * Lexer over the whole text, which gives a token list ending in one End token, with line numbers
 * kept for messages. The Parser then builds the FormObject tree by recursive descent under the
 * kMaxFormNesting and kMaxFormNodes limits. WriteFormText has TextWriter print the tree with
 * two-space indentation. Values are written so that parsing them gives back the same stream type:
 * where plain notation would give another type, the writer uses Type(value). A floating-point
 * value is written as a decimal only when that decimal converts back to the identical raw bytes,
 * and as hex otherwise.
 */
#include "FormText.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "TextUtil.h"

namespace qv::forms {

namespace {

// ---- Floating-point values: raw stream bytes <-> decimal text -------------------------------

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double expected");
// A 64-bit mantissa means long double is the 10-byte extended format, so its first 10 bytes are
// the stream's Extended value. Without it, no decimal text can produce or reproduce an Extended
// value: the parser refuses such literals and the writer falls back to raw hex.
constexpr bool kHostHasExtended = LDBL_MANT_DIG == 64;  // the x87 80-bit format

// Copies the whole object, then keeps only its first size bytes. For a long double this drops the
// padding past the 10 significant bytes. size must not exceed sizeof(T).
template <typename T>
std::string RawOf(T v, size_t size) {
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    return std::string(raw, size);
}

// The value starts zeroed and takes at most sizeof(T) bytes. A long double's padding therefore
// stays zero, and a short raw string leaves its upper bytes zero.
template <typename T>
T FromRaw(const std::string& raw) {
    T v{};
    std::memcpy(&v, raw.data(), std::min(raw.size(), sizeof(T)));
    return v;
}

// 10 for Extended, 4 for Single, and 8 for anything else, which here means Date.
size_t RawSize(ValueType t) {
    return t == ValueType::Extended ? 10 : t == ValueType::Single ? 4 : 8;
}

// Parses a decimal number into the raw bytes of the type; false when it does not fit.
bool DecimalToRaw(std::string_view text, ValueType type, std::string& raw) {
    // The type of v selects the from_chars overload (float or double). Any conversion error, any
    // unread trailing character or a non-finite result makes the call fail and leaves raw
    // untouched.
    auto convert = [&](auto v) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
            return false;
        raw = RawOf(v, RawSize(type));
        return true;
    };
    // A Single goes through float and a Date through double. Only Extended reaches the long double
    // branch below.
    if (type == ValueType::Single) return convert(0.0f);
    if (type == ValueType::Date) return convert(0.0);
    if constexpr (kHostHasExtended) {
        // The library's long double conversion refuses subnormal results; strtold
        // gives them (flagging ERANGE, which only an infinity or a zero means here).
        std::string copy(text);
        char* end = nullptr;
        // Cleared so that an ERANGE left over from an earlier call is not taken for this
        // conversion's underflow.
        errno = 0;
        long double v = std::strtold(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
        if (errno == ERANGE && v == 0) return false;
        raw = RawOf(v, RawSize(type));
        return true;
    }
    // Reached only for Extended on a host without the 80-bit format.
    return false;
}

// The shortest decimal text that gives the raw bytes back; empty when there is
// none (infinities, NaNs, encodings the host's arithmetic does not keep).
std::string RawToDecimal(const FormValue& v) {
    // to_chars without a format gives the shortest text that reads back to the same value. The
    // result is accepted only if DecimalToRaw turns it back into exactly v.bytes, so padding bits
    // or encodings that the host normalises fall back to hex.
    auto format = [&](auto x) -> std::string {
        if (!std::isfinite(x)) return {};
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, x);
        std::string text(buf, r.ptr);
        // A value such as 1.0 formats as "1". The lexer would read that as an Integer token, and
        // an Extended without a suffix would come back as an integer, so ".0" makes it "1.0".
        // Exponent forms such as "1e+20" already lex as Float.
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        std::string back;
        if (!DecimalToRaw(text, v.type, back) || back != v.bytes) return {};
        return text;
    };
    if (v.type == ValueType::Single) return format(FromRaw<float>(v.bytes));
    if (v.type == ValueType::Date) return format(FromRaw<double>(v.bytes));
    // An Extended value on a host without the format leaves this function with an empty string.
    if constexpr (kHostHasExtended) return format(FromRaw<long double>(v.bytes));
    return {};
}

// Writes ten-thousandths as a decimal. For example, 10500 gives integer part 1 and fraction 500,
// padded to "0500", with trailing zeros dropped to "05", so "1.05". A value of 20000 has a zero
// fraction and gives "2" with no point. Parser::Currency reads both back exactly.
std::string CurrencyText(int64_t v) {
    // Negating in unsigned arithmetic gives the magnitude of INT64_MIN too, which a signed
    // negation could not hold.
    uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    std::string text = v < 0 ? "-" : "";
    text += std::to_string(magnitude / 10000);
    if (uint64_t frac = magnitude % 10000) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text.append(".").append(digits);
    }
    return text;
}

// The parser's Word turns these four words, in any letter case, into True, False, Nil and Null
// values. An Ident with one of these texts must therefore be written in the typed form.
bool IsReservedWord(std::string_view s) {
    return SameTextAscii(s, "True") || SameTextAscii(s, "False") || SameTextAscii(s, "nil") ||
           SameTextAscii(s, "Null");
}

// These names serve both the writer's Type(value) form and the parser's TypeNamed lookup. A type
// that returns "" (List, Set, Binary, Currency, the booleans and so on) has no typed form.
const char* TypeName(ValueType t) {
    switch (t) {
        case ValueType::Int8:
            return "Int8";
        case ValueType::Int16:
            return "Int16";
        case ValueType::Int32:
            return "Int32";
        case ValueType::Int64:
            return "Int64";
        case ValueType::String:
            return "String";
        case ValueType::LString:
            return "LString";
        case ValueType::WString:
            return "WString";
        case ValueType::UTF8String:
            return "UTF8String";
        case ValueType::Ident:
            return "Ident";
        case ValueType::Extended:
            return "Extended";
        case ValueType::Single:
            return "Single";
        case ValueType::Date:
            return "Date";
        default:
            return "";
    }
}

// ---- Lexer -------------------------------------------------------------------------------

enum class Tok { Ident, Integer, Float, String, Binary, Symbol, End };

// One lexed unit. Only the fields for its kind are filled in, and line is the line on which the
// token starts.
struct Token {
    Tok kind = Tok::End;
    int line = 0;
    std::string text;  // Ident: the (dotted) name; Symbol: the character; numbers: as written
    // Set when a '-' directly precedes the digits. The sign stays in text as well.
    bool negative = false;
    // Filled in for decimal and '$' hexadecimal digits, within the unsigned 64-bit range.
    // SignedInteger narrows it later.
    uint64_t magnitude = 0;  // Integer
    char suffix = 0;         // numbers: 's', 'c', 'd' or 0
    // A quoted character is stored as its byte value (0 to 255), and a #N code as its number (up
    // to 0xFFFF). The parser decides from these whether the literal is a byte string or a wide
    // string.
    std::u32string units;    // String: bytes and #N character codes
    // A wide literal refuses this, because each raw byte of a multi-byte character would become
    // its own code unit.
    bool rawHigh = false;    // String: a quoted byte above 127
    std::string bytes;       // Binary
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must already have checked IsHexDigit, since any non-digit is taken as a letter from a
// to f.
int HexValue(char c) {
    return IsDigit(c) ? c - '0' : (AsciiLower(c) - 'a' + 10);
}
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}

// Turns the whole text into tokens before any parsing. Line counting happens only in SkipBlanks,
// because strings cannot contain line breaks and binary data skips its breaks through SkipBlanks.
class Lexer {
  public:
    Lexer(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    std::vector<Token> Run() {
        std::vector<Token> tokens;
        // A UTF-8 byte order mark is skipped, and only at the very start of the text.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a UTF-8 byte order mark
        for (;;) {
            SkipBlanks();
            Token t;
            t.line = line_;
            if (pos_ == text_.size()) {
                tokens.push_back(t);
                return tokens;
            }
            char c = text_[pos_];
            // A '-' begins a number only when a digit or '$' follows it directly. Anywhere else it
            // is an unexpected character, and there is no unary plus because '+' is the joining
            // symbol for strings.
            if (IsIdentStart(c))
                Ident(t);
            else if (IsDigit(c) || c == '$' || (c == '-' && (IsDigit(Next()) || Next() == '$')))
                Number(t);
            else if (c == '\'' || c == '#')
                String(t);
            else if (c == '{')
                Binary(t);
            else if (std::strchr("=:[]()<>,+", c)) {
                t.kind = Tok::Symbol;
                t.text = std::string(1, c);
                ++pos_;
            } else {
                Fail("unexpected character '" + std::string(1, c) + "'");
            }
            tokens.push_back(std::move(t));
        }
    }

  private:
    // The message has the form "source:line: message", using the line the lexer has reached.
    [[noreturn]] void Fail(const std::string& message) const {
        throw EFormError(std::string(source_) + ":" + std::to_string(line_) + ": " + message);
    }

    // Peek and Next give '\0' past the end. None of the character tests accept it, so every
    // scanning loop stops there.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    char Next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\f')
                break;
            ++pos_;
        }
    }

    void Ident(Token& t) {
        t.kind = Tok::Ident;
        size_t start = pos_;
        while (IsIdentChar(Peek()) || (Peek() == '.' && IsIdentStart(Next()))) ++pos_;
        t.text = text_.substr(start, pos_ - start);
    }

    void Number(Token& t) {
        size_t start = pos_;
        t.negative = Peek() == '-';
        if (t.negative) ++pos_;
        t.kind = Tok::Integer;
        uint64_t limit = UINT64_MAX;
        auto accumulate = [&](unsigned base, unsigned digit) {
            // Refuses a digit that would carry the magnitude past UINT64_MAX. For example, base 10
            // with magnitude 1844674407370955161 and digit 6 fails. The signed range is checked
            // later by SignedInteger.
            if (t.magnitude > (limit - digit) / base) Fail("number out of range");
            t.magnitude = t.magnitude * base + digit;
        };
        // A hexadecimal number takes no fraction, exponent or suffix. So "$1F" is valid, while
        // "$1Fs" fails at the check for trailing identifier characters below.
        if (Peek() == '$') {
            ++pos_;
            if (!IsHexDigit(Peek())) Fail("hexadecimal digits expected after '$'");
            while (IsHexDigit(Peek())) accumulate(16, HexValue(text_[pos_++]));
        } else {
            while (IsDigit(Peek())) accumulate(10, text_[pos_++] - '0');
            // A fraction needs a digit after the dot. "1." leaves the dot unread, and the number
            // is then refused.
            if (Peek() == '.' && IsDigit(Next())) {
                t.kind = Tok::Float;
                ++pos_;
                while (IsDigit(Peek())) ++pos_;
            }
            // An exponent counts only with digits after it, with an optional sign in between.
            // Skipping two characters passes the 'e' and either the sign or the first digit.
            if ((Peek() == 'e' || Peek() == 'E') &&
                (IsDigit(Next()) || ((Next() == '+' || Next() == '-') && pos_ + 2 < text_.size() &&
                                     IsDigit(text_[pos_ + 2])))) {
                t.kind = Tok::Float;
                pos_ += 2;
                while (IsDigit(Peek())) ++pos_;
            }
            char s = AsciiLower(Peek());
            // The suffix letter is taken only when no identifier character follows, so "1s" is a
            // Single while "1sx" is refused below.
            if ((s == 's' || s == 'c' || s == 'd') && !IsIdentChar(Next())) {
                t.suffix = s;
                ++pos_;
            }
        }
        // Refuses numbers run into names or dots, such as "12ab" or "1.5.2".
        if (IsIdentChar(Peek()) || Peek() == '.') Fail("invalid number");
        // The text keeps the sign and digits but not the suffix. For example, "-1.5s" gives text
        // "-1.5" with suffix 's', ready for DecimalToRaw or Currency.
        t.text = text_.substr(start, pos_ - start - (t.suffix ? 1 : 0));
    }

    // Directly adjacent quoted runs and #N codes form one token. For example, 'ab'#13#10'cd' gives
    // the units a, b, 13, 10, c, d. A blank between them ends the token; such pieces are joined
    // with '+' at parse time.
    void String(Token& t) {
        t.kind = Tok::String;
        while (Peek() == '\'' || Peek() == '#') {
            if (Peek() == '#') {
                ++pos_;
                Token code;
                // The code may be decimal or '$' hexadecimal. A float, a suffix or a value above
                // 0xFFFF (such as #65536) is refused, and a '-' cannot follow '#'.
                if (!IsDigit(Peek()) && Peek() != '$') Fail("character code expected after '#'");
                Number(code);
                if (code.kind != Tok::Integer || code.suffix || code.magnitude > 0xFFFF)
                    Fail("invalid character code #" + code.text);
                t.units.push_back(char32_t(code.magnitude));
                continue;
            }
            ++pos_;
            for (;;) {
                // A quoted run cannot cross a line break. Long text is split into several literals
                // joined with '+'.
                if (pos_ == text_.size() || Peek() == '\n' || Peek() == '\r')
                    Fail("unterminated string");
                char c = text_[pos_++];
                // A doubled quote stands for one quote character, and a single quote ends the run.
                if (c == '\'') {
                    if (Peek() != '\'') break;
                    ++pos_;
                }
                if (uint8_t(c) > 127) t.rawHigh = true;
                t.units.push_back(char32_t(uint8_t(c)));
            }
        }
    }

    // The hex digits may be spread over lines and blanks, and they are paired with the high nibble
    // first. "{}" gives empty data, and an odd digit count is refused.
    void Binary(Token& t) {
        t.kind = Tok::Binary;
        ++pos_;
        std::string digits;
        for (;;) {
            SkipBlanks();
            if (pos_ == text_.size()) Fail("binary data without '}'");
            char c = text_[pos_++];
            if (c == '}') break;
            if (!IsHexDigit(c)) Fail("invalid character in binary data");
            digits.push_back(c);
        }
        if (digits.size() % 2) Fail("binary data with an odd number of hexadecimal digits");
        for (size_t i = 0; i < digits.size(); i += 2)
            t.bytes.push_back(char(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }

    std::string_view text_;
    std::string_view source_;
    size_t pos_ = 0;
    int line_ = 1;
};

// ---- Parser ------------------------------------------------------------------------------

class Parser {
  public:
    // Recursive descent over the token list. Errors report the line of the token where the fault
    // was found.
    Parser(std::vector<Token> tokens, std::string_view source)
        : tokens_(std::move(tokens)), source_(source) {}

    FormObject Root() {
        if (!IsObjectKeyword(Peek())) Fail(Peek(), "the form must start with 'object'");
        FormObject root = Object(0);
        if (Peek().kind != Tok::End) Fail(Peek(), "text after the end of the root object");
        return root;
    }

  private:
    [[noreturn]] void Fail(const Token& at, const std::string& message) const {
        throw EFormError(std::string(source_) + ":" + std::to_string(at.line) + ": " + message);
    }

    // Any lookahead past the end lands on the final End token, so the parser never indexes outside
    // the vector.
    const Token& Peek(size_t ahead = 0) const {
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    // Does not move past End, so repeated Take at the end keeps returning End. The returned
    // reference stays valid because tokens_ is not changed after construction.
    const Token& Take() {
        const Token& t = Peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    static bool IsWord(const Token& t, std::string_view word) {
        return t.kind == Tok::Ident && SameTextAscii(t.text, word);
    }
    static bool IsSymbol(const Token& t, char c) { return t.kind == Tok::Symbol && t.text[0] == c; }
    static bool IsObjectKeyword(const Token& t) {
        return IsWord(t, "object") || IsWord(t, "inherited") || IsWord(t, "inline");
    }
    void Expect(char c) {
        if (!IsSymbol(Peek(), c)) Fail(Peek(), std::string("'") + c + "' expected");
        Take();
    }
    // Dots are allowed for property names such as "Font.Name", but not for object names, class
    // names or set elements. Any name longer than 255 characters is refused.
    std::string Name(bool allowDots, const char* what) {
        const Token& t = Peek();
        if (t.kind != Tok::Ident || (!allowDots && t.text.find('.') != std::string::npos))
            Fail(t, std::string(what) + " expected");
        CheckShort(t, t.text, what);
        return Take().text;
    }
    void CheckShort(const Token& at, std::string_view s, const char* what) const {
        if (s.size() > 255) Fail(at, std::string(what) + " longer than 255 characters");
    }
    // Depths 0 to 63 pass, so the root and 63 levels of objects, lists or collections below it are
    // accepted.
    void CheckDepth(const Token& at, int depth) const {
        if (depth >= kMaxFormNesting) Fail(at, "nesting too deep");
    }
    // The reader's limit, so that every form that compiles also reads.
    void CountNode(const Token& at) {
        // Objects, values, set elements and collection items all count toward the one limit for
        // the whole form.
        if (++nodes_ > kMaxFormNodes) Fail(at, "too many values");
    }

    FormObject Object(int depth) {
        const Token& keyword = Take();
        CheckDepth(keyword, depth);
        CountNode(keyword);
        FormObject obj;
        if (IsWord(keyword, "inherited")) obj.flags |= kFlagInherited;
        if (IsWord(keyword, "inline")) obj.flags |= kFlagInline;
        // "inherited inline Name: TClass": both flags (the header is on one line).
        if (IsWord(keyword, "inherited") && IsWord(Peek(), "inline") &&
            Peek(1).kind == Tok::Ident && Peek(1).line == Peek().line) {
            Take();
            obj.flags |= kFlagInline;
        }
        // A ':' after the first identifier makes it the object's name. Without one the object is
        // unnamed and the identifier is its class.
        std::string first = Name(false, "class name");
        if (IsSymbol(Peek(), ':')) {
            Take();
            obj.name = first;
            obj.className = Name(false, "class name");
        } else {
            obj.className = first;
        }
        if (IsSymbol(Peek(), '[')) {
            Take();
            // The flag is set together with childPos, which keeps the tree's rule that
            // kFlagChildPos and childPos go together.
            obj.flags |= kFlagChildPos;
            obj.childPos = StreamInteger(depth, "child position");
            Expect(']');
        }
        for (;;) {
            const Token& t = Peek();
            // A property is any identifier followed by '='. It is tested before the keywords, so
            // properties named End, Object or Inline still parse as properties.
            if (t.kind == Tok::Ident && IsSymbol(Peek(1), '=')) {
                obj.properties.push_back(Property(depth));
            } else if (IsWord(t, "end")) {
                Take();
                return obj;
            } else if (IsObjectKeyword(t)) {
                obj.children.push_back(Object(depth + 1));
            } else if (t.kind == Tok::End) {
                Fail(t, "'end' of object '" + (obj.name.empty() ? obj.className : obj.name) +
                            "' missing");
            } else {
                Fail(t, "property, object or 'end' expected");
            }
        }
    }

    // Parses any value and then requires one of the 32-bit-or-smaller integer types. For example,
    // "[5]" and "[Int16(5)]" pass, while "[5000000000]" (Int64) and "[1.5]" are refused.
    FormValue StreamInteger(int depth, const char* what) {
        const Token& at = Peek();
        FormValue v = Value(depth);
        if (v.type != ValueType::Int8 && v.type != ValueType::Int16 && v.type != ValueType::Int32)
            Fail(at, std::string(what) + " must be a 32-bit integer");
        return v;
    }

    FormProperty Property(int depth) {
        FormProperty p;
        p.name = Name(true, "property name");
        Expect('=');
        p.value = Value(depth);
        return p;
    }

    // Every value counts as one node, and its container elements are counted again inside List and
    // Set.
    FormValue Value(int depth) {
        const Token& t = Take();
        CountNode(t);
        switch (t.kind) {
            case Tok::Integer:
            case Tok::Float:
                return Number(t);
            case Tok::String:
                return StringValue(t, StringUnits(t));
            case Tok::Binary: {
                FormValue v = FormValue::Of(ValueType::Binary);
                v.bytes = t.bytes;
                return v;
            }
            case Tok::Ident:
                // An identifier starts a typed value only when '(' follows on the same line.
                // Inside a list, "Foo" at the end of one line and "(1 2)" on the next stay two
                // elements.
                if (IsSymbol(Peek(), '(') && Peek().line == t.line) return Typed(t);
                return Word(t);
            case Tok::Symbol:
                if (t.text[0] == '[') return Set();
                if (t.text[0] == '(') return List(t, depth);
                if (t.text[0] == '<') return Collection(t, depth);
                break;
            case Tok::End:
                break;
        }
        // Fail does not return, so no value is needed after it.
        Fail(t, "value expected");
    }

    int64_t SignedInteger(const Token& t) const {
        // A negative number may reach 2^63, so "-9223372036854775808" is accepted while
        // "9223372036854775808" is out of range. The unsigned subtraction then gives INT64_MIN
        // without signed overflow.
        uint64_t limit = t.negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        if (t.magnitude > limit) Fail(t, "integer out of range");
        return t.negative ? int64_t(0 - t.magnitude) : int64_t(t.magnitude);
    }

    FormValue Number(const Token& t) {
        // A plain integer takes the smallest type that holds it. TextWriter relies on this to
        // decide when an integer needs the typed form.
        if (t.kind == Tok::Integer && !t.suffix) return FormValue::Integer(SignedInteger(t));
        if (t.suffix == 'c') return Currency(t);
        // The suffix alone picks the type, so "2s" is a Single and "2.5" without a suffix is an
        // Extended.
        FormValue v = FormValue::Of(t.suffix == 's'   ? ValueType::Single
                                    : t.suffix == 'd' ? ValueType::Date
                                                      : ValueType::Extended);
        if (!DecimalToRaw(t.text, v.type, v.bytes)) {
            if (v.type == ValueType::Extended && !kHostHasExtended)
                Fail(t, "extended values need an 80-bit long double on this host");
            Fail(t, "floating-point number out of range");
        }
        return v;
    }

    // Currency is a 64-bit integer of ten-thousandths: converted exactly.
    FormValue Currency(const Token& t) {
        std::string_view s = t.text;
        if (t.negative) s.remove_prefix(1);
        // An exponent form such as "1e3c" is refused, because only plain decimals convert exactly.
        if (s.empty() || !IsDigit(s[0]) || s.find_first_of("eE") != std::string_view::npos)
            Fail(t, "currency must be written as decimal digits with at most 4 decimals");
        size_t dot = s.find('.');
        std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
        if (frac.size() > 4) Fail(t, "currency has at most 4 decimals");
        // With no dot, substr(0, npos) is the whole text and the fraction is padded with four
        // zeros.
        std::string digits(s.substr(0, dot));
        digits.append(frac).append(4 - frac.size(), '0');
        uint64_t magnitude = 0;
        // The same asymmetric limit as SignedInteger, so INT64_MIN ten-thousandths stay reachable.
        uint64_t limit = t.negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        for (char c : digits) {
            unsigned d = unsigned(c - '0');
            if (magnitude > (limit - d) / 10) Fail(t, "currency out of range");
            magnitude = magnitude * 10 + d;
        }
        FormValue v = FormValue::Of(ValueType::Currency);
        v.integer = t.negative ? int64_t(0 - magnitude) : int64_t(magnitude);
        return v;
    }

    // A literal and the literals joined to it with '+'.
    std::u32string StringUnits(const Token& first) {
        // For example, 'ab' + #10 + 'cd' joins into one literal. The pieces may stand on separate
        // lines.
        std::u32string units = first.units;
        bool rawHigh = first.rawHigh;
        while (IsSymbol(Peek(), '+')) {
            Take();
            const Token& t = Take();
            if (t.kind != Tok::String) Fail(t, "string expected after '+'");
            units += t.units;
            rawHigh = rawHigh || t.rawHigh;
        }
        // WideValue reads this right after the units are built. StringUnits must therefore be
        // called immediately before StringValue or WideValue.
        lastRawHigh_ = rawHigh;
        return units;
    }

    static bool IsWide(const std::u32string& units) {
        for (char32_t u : units)
            if (u > 255) return true;
        return false;
    }

    // Plain literal: a short or long string of bytes, or a wide string when a
    // character code above 255 occurs.
    FormValue StringValue(const Token& at, const std::u32string& units) {
        // For example, 'abc' becomes a String, a 300-byte literal becomes an LString through
        // FormValue::Text, and 'x'#1024 becomes a WString.
        if (IsWide(units)) return WideValue(at, units);
        std::string bytes(units.begin(), units.end());
        return FormValue::Text(bytes);
    }

    FormValue WideValue(const Token& at, const std::u32string& units) {
        // Quoted bytes above 127 would become code units 128 to 255 one byte at a time. A UTF-8
        // character would then turn into several wrong characters.
        if (lastRawHigh_)
            Fail(at, "write the characters above 127 of a wide string as #N character codes");
        FormValue v = FormValue::Of(ValueType::WString);
        v.wide.assign(units.begin(), units.end());
        return v;
    }

    std::string NarrowBytes(const Token& at, const std::u32string& units) {
        if (IsWide(units)) Fail(at, "character code above 255 in a byte string");
        return std::string(units.begin(), units.end());
    }

    // Type(value): a value whose stream type the plain notation would not give.
    FormValue Typed(const Token& name) {
        ValueType type = TypeNamed(name);
        Expect('(');
        // The token inside the parentheses. The typed readers check its kind before taking it, so
        // the error points at it.
        const Token& at = Peek();
        FormValue v = RawFloatType(type)  ? TypedRaw(type, at)
                      : IntegerType(type) ? TypedInteger(type, at, name.text)
                                          : TypedString(type, at);
        Expect(')');
        return v;
    }

    // Tries every tag up to UTF8String and matches the name in any letter case. Tags with an empty
    // TypeName never match, so "Currency(...)" or "List(...)" is an unknown type.
    ValueType TypeNamed(const Token& name) const {
        for (int i = 0; i <= int(ValueType::UTF8String); ++i) {
            const char* typeName = TypeName(ValueType(i));
            if (*typeName && SameTextAscii(name.text, typeName)) return ValueType(i);
        }
        Fail(name, "unknown value type '" + name.text + "'");
    }

    static bool RawFloatType(ValueType t) {
        return t == ValueType::Extended || t == ValueType::Single || t == ValueType::Date;
    }
    static bool IntegerType(ValueType t) {
        return t == ValueType::Int8 || t == ValueType::Int16 || t == ValueType::Int32 ||
               t == ValueType::Int64;
    }

    FormValue TypedInteger(ValueType type, const Token& at, const std::string& typeName) {
        if (at.kind != Tok::Integer || at.suffix) Fail(at, "integer expected");
        FormValue v = FormValue::Of(type);
        v.integer = SignedInteger(Take());
        // The value must fit the named type. For example, Int8(200) is refused, while Int64(5)
        // stays an Int64.
        if (!FitsInteger(v.integer, type)) Fail(at, "integer out of range for " + typeName);
        return v;
    }

    // Takes exactly the raw byte count of the type (10 for Extended, 4 for Single, 8 for Date).
    // The writer uses this form for values that no decimal reproduces.
    FormValue TypedRaw(ValueType type, const Token& at) {
        if (at.kind != Tok::Binary || at.bytes.size() != RawSize(type))
            Fail(at, std::to_string(RawSize(type)) + " bytes of binary data expected");
        FormValue v = FormValue::Of(type);
        v.bytes = Take().bytes;
        return v;
    }

    FormValue TypedString(ValueType type, const Token& at) {
        if (at.kind != Tok::String) Fail(at, "string expected");
        std::u32string units = StringUnits(Take());
        if (type == ValueType::WString) return WideValue(at, units);
        FormValue v = FormValue::Of(type);
        v.bytes = NarrowBytes(at, units);
        // String and Ident are limited to 255 bytes, while LString and UTF8String are not. An
        // Ident must also be a valid, possibly dotted, identifier.
        if (type == ValueType::String || type == ValueType::Ident)
            CheckShort(at, v.bytes, "short string");
        if (type == ValueType::Ident && !IsFormIdentifier(v.bytes, true))
            Fail(at, "invalid identifier '" + v.bytes + "'");
        return v;
    }

    // The four reserved words match in any letter case. Every other identifier, dotted ones
    // included, becomes an Ident of at most 255 characters.
    FormValue Word(const Token& t) {
        if (SameTextAscii(t.text, "True")) return FormValue::Of(ValueType::True);
        if (SameTextAscii(t.text, "False")) return FormValue::Of(ValueType::False);
        if (SameTextAscii(t.text, "nil")) return FormValue::Of(ValueType::Nil);
        if (SameTextAscii(t.text, "Null")) return FormValue::Of(ValueType::Null);
        CheckShort(t, t.text, "identifier");
        FormValue v = FormValue::Of(ValueType::Ident);
        v.bytes = t.text;
        return v;
    }

    // "[]" is an empty set. Otherwise the elements are undotted identifiers separated by commas,
    // so a trailing comma, as in "[a,]", is refused.
    FormValue Set() {
        FormValue v = FormValue::Of(ValueType::Set);
        if (IsSymbol(Peek(), ']')) {
            Take();
            return v;
        }
        for (;;) {
            CountNode(Peek());
            v.elements.push_back(Name(false, "set element"));
            if (IsSymbol(Peek(), ']')) break;
            Expect(',');
        }
        Take();
        return v;
    }

    // Elements follow one another without separators until ')'. The depth is checked before the
    // first element is read.
    FormValue List(const Token& open, int depth) {
        CheckDepth(open, depth + 1);
        FormValue v = FormValue::Of(ValueType::List);
        while (!IsSymbol(Peek(), ')')) {
            const Token& at = Peek();
            if (at.kind == Tok::End) Fail(open, "list without ')'");
            v.list.push_back(Value(depth + 1));
            // A null value would end the list in the stream.
            if (v.list.back().type == ValueType::Null) Fail(at, "Null cannot be a list element");
        }
        Take();
        return v;
    }

    // The form is "<item [n] properties end ... >". The optional order must be a 32-bit integer,
    // and items hold properties only, not objects.
    FormValue Collection(const Token& open, int depth) {
        CheckDepth(open, depth + 1);
        FormValue v = FormValue::Of(ValueType::Collection);
        while (!IsSymbol(Peek(), '>')) {
            if (!IsWord(Peek(), "item")) Fail(Peek(), "'item' or '>' expected");
            CountNode(Take());
            CollectionItem item;
            if (IsSymbol(Peek(), '[')) {
                Take();
                item.order = StreamInteger(depth + 1, "item order");
                Expect(']');
            }
            for (;;) {
                const Token& t = Peek();
                if (t.kind == Tok::Ident && IsSymbol(Peek(1), '=')) {
                    item.properties.push_back(Property(depth + 1));
                } else if (IsWord(t, "end")) {
                    Take();
                    break;
                } else {
                    Fail(t, "property or 'end' of the item expected");
                }
            }
            v.items.push_back(std::move(item));
        }
        Take();
        return v;
    }

    std::vector<Token> tokens_;
    std::string_view source_;
    size_t pos_ = 0;
    size_t nodes_ = 0;
    bool lastRawHigh_ = false;
};

// ---- Writer ------------------------------------------------------------------------------

constexpr size_t kUnitsPerPiece = 64;
// 32 bytes make 64 hex digits on each line of binary data.
constexpr size_t kBytesPerHexLine = 32;

// Two spaces per nesting level.
std::string Indent(int n) {
    return std::string(size_t(n) * 2, ' ');
}

// The code units of a literal as one line: printable ASCII quoted, others as #N.
std::string LiteralPiece(std::u32string_view units) {
    std::string out;
    bool quoted = false;
    for (char32_t u : units) {
        bool printable = u >= 0x20 && u <= 0x7E;
        if (printable != quoted) out += '\'';
        quoted = printable;
        if (printable)
            out.append(u == '\'' ? "''" : std::string(1, char(u)));
        else
            out.append("#").append(std::to_string(uint32_t(u)));
    }
    if (quoted) out += '\'';
    return out.empty() ? "''" : out;
}

// A string literal; a long text in pieces of one line each, joined with '+': a piece
// ends after a line feed, or after its last blank in the second half of a full
// piece, or when full. With newLineFirst a literal of several pieces starts on a
// new line; the pieces after the first start new lines at the given indent.
std::string Literal(std::u32string_view units, int indent, bool newLineFirst) {
    std::vector<std::string> pieces;
    do {
        std::u32string_view piece = units.substr(0, kUnitsPerPiece);
        size_t lineFeed = piece.find(U'\n');
        // A piece ends just after its first line feed, so "a\nb" is written as 'a'#10 + 'b'.
        if (lineFeed != piece.npos)
            piece = piece.substr(0, lineFeed + 1);
        else if (piece.size() < units.size()) {
            size_t blank = piece.rfind(U' ');
            if (blank != piece.npos && blank >= kUnitsPerPiece / 2)
                piece = piece.substr(0, blank + 1);
        }
        pieces.push_back(LiteralPiece(piece));
        units.remove_prefix(piece.size());
    } while (!units.empty());
    // When the literal opens on a new line, Property writes " =" without a trailing blank.
    std::string out = pieces.size() > 1 && newLineFirst ? "\n" + Indent(indent) : "";
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out.append(" +\n").append(Indent(indent));
        out += pieces[i];
    }
    return out;
}

// Each byte becomes one unit from 0 to 255. Bytes above 127 are not printable ASCII, so
// LiteralPiece writes them as #N and the parser never sees them as raw high bytes.
std::u32string UnitsOf(const std::string& bytes) {
    std::u32string u;
    for (char c : bytes) u.push_back(char32_t(uint8_t(c)));
    return u;
}

// Upper-case hex, with a new line at the given indent before every 32 bytes. Empty data gives
// "{}".
std::string HexLines(const std::string& bytes, int indent) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % kBytesPerHexLine == 0) out.append("\n").append(Indent(indent));
        out += kHex[uint8_t(bytes[i]) >> 4];
        out += kHex[uint8_t(bytes[i]) & 15];
    }
    return out + "}";
}

class TextWriter {
  public:
    // Prints the keyword from the flags, "Name: " only when a name is present, the child position
    // in brackets, then the properties, the children one level deeper, and a closing "end" at the
    // object's own indent.
    std::string Object(const FormObject& obj, int indent) {
        std::string out = Indent(indent);
        if (obj.flags & kFlagInline)
            out += obj.flags & kFlagInherited ? "inherited inline" : "inline";
        else
            out += obj.flags & kFlagInherited ? "inherited" : "object";
        out.append(" ").append(obj.name.empty() ? "" : obj.name + ": ").append(obj.className);
        if (obj.childPos)
            out.append(" [").append(Value(*obj.childPos, indent + 1, false)).append("]");
        out += "\n";
        for (const FormProperty& p : obj.properties) out += Property(p, indent + 1);
        for (const FormObject& child : obj.children) out += Object(child, indent + 1);
        return out + Indent(indent) + "end\n";
    }

  private:
    std::string Property(const FormProperty& p, int indent) {
        std::string value = Value(p.value, indent + 1, true);
        return Indent(indent) + p.name + (value[0] == '\n' ? " =" : " = ") + value + "\n";
    }

    // The value's text; its later lines are indented to indent. With newLineFirst a
    // long string starts on a line of its own.
    std::string Value(const FormValue& v, int indent, bool newLineFirst) {
        switch (v.type) {
            case ValueType::Int8:
            case ValueType::Int16:
            case ValueType::Int32:
            case ValueType::Int64:
                // Written plainly only when Parser::Number would give this same type back. For
                // example, an Int8 holding 5 prints "5", while an Int32 holding 5 prints
                // "Int32(5)".
                if (FormValue::Integer(v.integer).type == v.type) return std::to_string(v.integer);
                return Typed(v.type, std::to_string(v.integer));
            case ValueType::Currency:
                return CurrencyText(v.integer) + "c";
            case ValueType::Extended:
            case ValueType::Single:
            case ValueType::Date: {
                std::string text = RawToDecimal(v);
                // Infinities, NaNs and encodings that no decimal reproduces are written as raw
                // bytes, such as "Extended({...})". The Binary lexer skips the line breaks inside
                // the braces.
                if (text.empty()) return Typed(v.type, HexLines(v.bytes, indent));
                // An Extended takes no suffix, matching the parser's choice for an unsuffixed
                // float.
                if (v.type == ValueType::Single) text += "s";
                if (v.type == ValueType::Date) text += "d";
                return text;
            }
            case ValueType::String:
                return Literal(UnitsOf(v.bytes), indent, newLineFirst);
            case ValueType::LString:
                // A plain literal of 256 bytes or more already parses as an LString. A shorter one
                // would parse as a String, so it needs the typed form.
                if (v.bytes.size() > 255) return Literal(UnitsOf(v.bytes), indent, newLineFirst);
                return Typed(v.type, Literal(UnitsOf(v.bytes), indent, false));
            case ValueType::UTF8String:
                return Typed(v.type, Literal(UnitsOf(v.bytes), indent, false));
            case ValueType::WString: {
                std::u32string units(v.wide.begin(), v.wide.end());
                bool wide = false;
                // A plain literal gives a WString only when some unit is above 255. Otherwise the
                // typed form is needed to keep the wide type.
                for (char16_t c : v.wide) wide = wide || c > 255;
                if (wide) return Literal(units, indent, newLineFirst);
                return Typed(v.type, Literal(units, indent, false));
            }
            case ValueType::Ident:
                // Ident('True') and the like keep identifiers that Word would otherwise turn into
                // constants. Other identifiers are written bare.
                if (IsReservedWord(v.bytes))
                    return Typed(v.type, Literal(UnitsOf(v.bytes), 0, false));
                return v.bytes;
            case ValueType::False:
                return "False";
            case ValueType::True:
                return "True";
            case ValueType::Nil:
                return "nil";
            case ValueType::Null:
                return "Null";
            case ValueType::Binary:
                return HexLines(v.bytes, indent);
            case ValueType::Set: {
                std::string out = "[";
                for (size_t i = 0; i < v.elements.size(); ++i)
                    out.append(i ? ", " : "").append(v.elements[i]);
                return out + "]";
            }
            // Each element stands on its own line at indent, and nested containers go one level
            // deeper. An empty list prints "()".
            case ValueType::List: {
                std::string out = "(";
                for (const FormValue& e : v.list)
                    out.append("\n").append(Indent(indent)).append(Value(e, indent + 1, false));
                return out + ")";
            }
            case ValueType::Collection:
                return Collection(v, indent);
        }
        // Reached only for a tag value outside the enumeration.
        throw EFormError("Cannot write form: unknown value type " + std::to_string(int(v.type)));
    }

    std::string Typed(ValueType t, const std::string& inner) {
        return std::string(TypeName(t)) + "(" + inner + ")";
    }

    // Items start at indent with their properties one level deeper. The closing '>' follows the
    // last "end" directly.
    std::string Collection(const FormValue& v, int indent) {
        std::string out = "<";
        for (const CollectionItem& item : v.items) {
            out.append("\n").append(Indent(indent)).append("item");
            if (item.order) out.append(" [").append(Value(*item.order, indent, false)).append("]");
            out += "\n";
            for (const FormProperty& p : item.properties) out += Property(p, indent + 1);
            out.append(Indent(indent)).append("end");
        }
        return out + ">";
    }
};

}  // namespace

// sourceName only labels the error messages as "source:line: message". Lexical errors anywhere in
// the text are raised before any syntax error.
FormObject ParseFormText(std::string_view text, std::string_view sourceName) {
    Parser parser(Lexer(text, sourceName).Run(), sourceName);
    return parser.Root();
}

// The root is written at indent 0, and the text ends with the root's "end" line.
std::string WriteFormText(const FormObject& root) {
    return TextWriter().Object(root, 0);
}

}  // namespace qv::forms
