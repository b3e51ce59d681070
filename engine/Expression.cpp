/*
 * Evaluates a boolean expression of quoted comparisons by recursive descent over one string, with
 * a single read position that every method advances. Run starts at Primary, which either descends
 * into a parenthesised List or reads a Comparison. List folds and/or from left to right.
 * EvaluateExpression wraps the text in parentheses so that a bare top-level list parses, and
 * ExpandExpressionText first turns $name$ references into quoted operands.
 */
#include "Expression.h"

#include <cstdint>
#include <optional>

#include "ConvertError.h"
#include "TextUtil.h"

namespace qv {

namespace {

// Nesting depth beyond which an expression fails instead of exhausting the stack.
constexpr int kMaxDepth = 200;

bool IsIntegerOperand(std::string_view s) {
    // A sign alone, or an empty string, is not an integer: at least one digit must follow the
    // optional sign.
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Only called after IsIntegerOperand has passed, so s holds at least one digit and s[0] exists. A
// failed parse throws EConvertError instead of returning failure, and nothing in this file catches
// it.
int32_t OperandNumber(std::string_view s) {
    // ParseInt32 takes no "+"; the operand form allows it.
    if (auto v = ParseInt32(s[0] == '+' ? s.substr(1) : s)) return *v;
    throw EConvertError(s);
}

bool IsOperator(std::string_view op) {
    return op == "=" || op == "<>" || op == "<=" || op == "<" || op == ">=" || op == ">";
}

template <typename T>
bool Compare(std::string_view op, const T& a, const T& b) {
    if (op == "=") return a == b;
    if (op == "<>") return a != b;
    if (op == "<=") return a <= b;
    if (op == "<") return a < b;
    if (op == ">=") return a >= b;
    return a > b;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}

    // 1 or 0; nullopt on failure, or when text is left over.
    std::optional<bool> Run() {
        auto v = Primary(0);
        // Any text after a complete primary fails the whole parse, for example a second group that
        // is not joined by and/or.
        if (v && p_ != t_.size()) return std::nullopt;
        return v;
    }

  private:
    void SkipBlanks() {
        while (p_ < t_.size() && t_[p_] == ' ') ++p_;
    }

    bool At(char c) const { return p_ < t_.size() && t_[p_] == c; }

    std::string_view Word() {
        const size_t start = p_;
        while (p_ < t_.size() && t_[p_] != ' ' && t_[p_] != '"') ++p_;
        return t_.substr(start, p_ - start);
    }

    std::optional<bool> Primary(int depth) {
        SkipBlanks();
        if (At('(')) {
            // Each opening parenthesis costs one level. The wrapping parenthesis added by
            // EvaluateExpression counts too, so the user's text gets 199 nested levels.
            if (depth >= kMaxDepth) return std::nullopt;
            ++p_;
            auto v = List(depth + 1);
            if (!v) return std::nullopt;
            SkipBlanks();
            if (!At(')')) return std::nullopt;
            ++p_;
            return v;
        }
        if (At('"')) return Comparison();
        return std::nullopt;
    }

    std::optional<bool> List(int depth) {
        auto v = Primary(depth);
        if (!v) return std::nullopt;
        for (;;) {
            SkipBlanks();
            if (p_ >= t_.size() || At(')')) return v;
            const std::string_view word = Word();
            // The right side is parsed before the word is checked, and there is no short-circuit:
            // an error on either side fails the whole list.
            const auto right = Primary(depth);
            if (!right) return std::nullopt;
            // and and or have equal precedence: "a"="a" or "b"="c" and "d"="e" folds as (true or
            // false) and false, which is false.
            if (word == "and")
                v = *v && *right;
            else if (word == "or")
                v = *v || *right;
            else
                return std::nullopt;
        }
    }

    // Reads a quoted operand at p_ (which is at the opening quote).
    std::optional<std::string> Operand() {
        if (!At('"')) return std::nullopt;
        ++p_;
        std::string s;
        while (p_ < t_.size()) {
            const char c = t_[p_++];
            if (c != '"') {
                s.push_back(c);
            } else if (At('"')) {
                s.push_back('"');
                ++p_;
            } else {
                return s;
            }
        }
        return std::nullopt;  // no closing quote
    }

    std::optional<bool> Comparison() {
        const auto a = Operand();
        if (!a) return std::nullopt;
        SkipBlanks();
        const std::string_view op = Word();
        SkipBlanks();
        const auto b = Operand();
        if (!b) return std::nullopt;
        SkipBlanks();
        if (!IsOperator(op)) return std::nullopt;
        // Numbers are compared only when both sides are integers: "10" < "9" is false, while "10"
        // < "9a" compares bytes and is true.
        if (IsIntegerOperand(*a) && IsIntegerOperand(*b))
            return Compare(op, OperandNumber(*a), OperandNumber(*b));
        return Compare(op, *a, *b);
    }

    std::string_view t_;
    size_t p_ = 0;
};

}  // namespace

std::string EvaluateExpression(std::string_view text) {
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    // The outer parentheses let a top-level and/or list parse, since Primary accepts only a group
    // or a comparison.
    wrapped.append("(").append(text).append(")");
    const auto v = Parser(wrapped).Run();
    if (!v) return "ERROR";
    return *v ? "TRUE" : "FALSE";
}

bool IsValidExpression(std::string_view text) {
    std::string quoted(text);
    for (char& c : quoted)
        if (c == '$') c = '"';
    return EvaluateExpression(quoted) != "ERROR";
}

std::string ExpandExpressionText(const ScriptVariables& vars, std::string_view text) {
    std::string out;
    size_t p = 0;
    for (;;) {
        const size_t a = text.find('$', p);
        const size_t b = a == std::string_view::npos ? a : text.find('$', a + 1);
        if (b == std::string_view::npos) break;
        const std::string_view name = text.substr(a + 1, b - a - 1);
        if (name.empty() || !vars.IsDefined(name)) {
            // An undefined or empty name is copied through without its closing $, which may then
            // open the next reference. In a$b$A$ with b undefined, a$b is copied and $A$ is still
            // expanded.
            out.append(text.substr(p, b - p));  // the closing "$" may open the next one
            p = b;
            continue;
        }
        out.append(text.substr(p, a - p)).append("\"");
        for (char c : vars.ExpandText(vars.GetVariable(name))) {
            // Doubling inner quotes keeps the value one operand: a"b becomes "a""b".
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.append("\"");
        p = b + 1;
    }
    out.append(text.substr(p));
    return out;
}

std::string RunEvaluateExpression(const ScriptVariables& vars, std::string_view expression) {
    return EvaluateExpression(ExpandExpressionText(vars, expression));
}

}  // namespace qv
