// Conditions, expressions and arithmetic of the script language.
#include <gtest/gtest.h>

#include <string>

#include "mEval.h"

namespace qv {
namespace {

// Each test gets a fresh variable store, and Set writes through ScriptVariables with "Test" as the
// third argument, so every variable a test reads was made this way.
class EvalTest : public ::testing::Test {
  protected:
    void Set(std::string_view name, std::string_view value) {
        vars.SetVariable(name, value, "Test");
    }

    // Declared before vars because members are built in declaration order and vars is constructed
    // from store; swapping the two would hand vars a store not yet constructed.
    TVariableManager store;
    ScriptVariables vars{store};
};

// ---- conditions ----------------------------------------------------------------------------

struct ConditionCase {
    const char* value;  // the value of X; nullptr: X does not exist
    // Comparison code as text. The cases use 0 exact, 1 contains, 2 greater, 3 contains ignoring
    // case, 4 equal ignoring case, 5 exists and 6 version greater; any other code gives false.
    const char* code;
    const char* with;
    // Read as a boolean: "TRUE", "true" and "-1" invert the result, while "" and "yes" leave it as
    // it is.
    const char* negate;
    // The result after negation.
    bool expected;
};

class ConditionTest : public EvalTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionTest, ComparesTheVariableWithTheValue) {
    const ConditionCase& c = GetParam();
    // X is created only for a non-null value, so the nullptr rows test a variable that was never
    // set rather than an empty one.
    if (c.value) Set("X", c.value);
    // "{ID}" is the command id handed to the condition translator; no LANGUAGE variable is set in
    // this fixture, so the texts are compared as written.
    EXPECT_EQ(EvaluateCondition(vars, "{ID}", "X", c.code, c.with, c.negate), c.expected)
        << "X=" << (c.value ? c.value : "(none)") << " code " << c.code << " with " << c.with;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ConditionTest,
    ::testing::Values(
        // text: exact, contains, greater in byte order, contains ignoring case, equal ignoring case
        ConditionCase{"abc", "0", "ABC", "", false}, ConditionCase{"abc", "4", "ABC", "", true},
        ConditionCase{"abc", "3", "B", "", true}, ConditionCase{"abc", "1", "B", "", false},
        ConditionCase{"abc", "1", "b", "", true}, ConditionCase{"b", "2", "a10", "", true},
        ConditionCase{"B", "2", "a", "", false}, ConditionCase{"\xE9", "2", "z", "", true},
        ConditionCase{"abc", "1", "", "", false}, ConditionCase{"abc", "3", "", "", false},
        // numbers when both sides are 32-bit integers
        ConditionCase{"007", "0", "7", "", true}, ConditionCase{"7 ", "0", "7", "", false},
        ConditionCase{" 7", "0", "7", "", true}, ConditionCase{"10", "2", "9", "", true},
        ConditionCase{"9", "2", "10", "", false}, ConditionCase{"12", "1", "2", "", false},
        ConditionCase{"-5", "4", "-05", "", true}, ConditionCase{"+5", "0", "5", "", true},
        ConditionCase{"$1F", "0", "31", "", true}, ConditionCase{"0x10", "0", "16", "", true},
        ConditionCase{"X10", "0", "16", "", true}, ConditionCase{"$FFFFFFFF", "0", "-1", "", true},
        ConditionCase{"3000000000", "2", "10000000000", "", true},  // beyond 32 bits: text
        ConditionCase{"-2147483648", "2", "-2147483647", "", false},
        // a missing variable reads as empty text
        ConditionCase{nullptr, "0", "", "", true}, ConditionCase{nullptr, "2", "", "", false},
        // versions
        ConditionCase{"1.10", "6", "1.9", "", true}, ConditionCase{"2.0", "6", "2", "", false},
        ConditionCase{"1.0.0.1", "6", "1", "", true},
        ConditionCase{"1.2.3.4.9", "6", "1.2.3.4", "", false},
        ConditionCase{"1.3.beta", "6", "1.2.9", "", true},
        // codes outside 0-6 are false before negation
        ConditionCase{"a", "7", "a", "", false}, ConditionCase{"a", "7", "a", "TRUE", true},
        ConditionCase{"a", "x", "a", "", false}, ConditionCase{"a", "-1", "a", "", false},
        // negation by TextToBool
        ConditionCase{"a", "0", "a", "TRUE", false}, ConditionCase{"a", "0", "a", "true", false},
        ConditionCase{"a", "0", "a", "-1", false}, ConditionCase{"a", "0", "a", "yes", true},
        ConditionCase{"a", "2", "b", "TRUE", true}));

// A reference given as the variable and a reference given as the value compare equal, and the
// plain name X, whose value is "$Y$", reads as 5 in the numeric test.
TEST_F(EvalTest, ConditionVariableMayBeAReferenceAndValuesAreExpanded) {
    Set("Y", "5");
    Set("X", "$Y$");
    EXPECT_TRUE(EvaluateCondition(vars, "", "$X$", "0", "$Y$", ""));
    EXPECT_TRUE(EvaluateCondition(vars, "", "X", "2", "4", ""));  // "5" > "4", numeric
}

// Code 5 only asks whether the name exists. The lookup ignores case, a reference is not expanded
// first so "$X$" names no variable, and an empty value still counts as existing.
TEST_F(EvalTest, ConditionCodeFiveTestsTheNameAsWritten) {
    Set("X", "");
    EXPECT_TRUE(EvaluateCondition(vars, "", "X", "5", "", ""));
    EXPECT_TRUE(EvaluateCondition(vars, "", "x", "5", "", ""));
    EXPECT_FALSE(EvaluateCondition(vars, "", "$X$", "5", "", ""));
    EXPECT_TRUE(EvaluateCondition(vars, "", "NOPE", "5", "", "TRUE"));
}

TEST_F(EvalTest, VersionPartBeforeADotMustBeANumber) {
    Set("X", "1.x.3");
    try {
        EvaluateCondition(vars, "", "X", "6", "1", "");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_THROW(VersionGreater("1..2", "1"), EConvertError);
    EXPECT_THROW(VersionGreater("1", ".2"), EConvertError);
    EXPECT_FALSE(VersionGreater("", "0.0.0.0"));
    EXPECT_TRUE(VersionGreater("1.2.3.5", "1.2.3.4.99"));
}

// Marks a translated text as "command id:ordinal:text", so a test can set a variable under exactly
// the name a translation would produce.
std::string FakeTranslate(std::string_view text, std::string_view commandId, int ordinal) {
    std::string r(commandId);
    r.append(":").append(std::to_string(ordinal)).append(":").append(text);
    return r;
}

// Once LANGUAGE is set, the name X becomes "{C}:1:X", whose value "{C}:2:b" is compared with the
// translated value: "a" becomes "{C}:2:a" and differs, while "b" becomes "{C}:2:b" and matches.
// Code 5 then looks up the translated name, so NOPE exists only after "{C}:1:NOPE" is set.
TEST_F(EvalTest, ConditionTextsAreTranslatedOnlyWhenALanguageIsSelected) {
    SetConditionTranslator(&FakeTranslate);
    Set("X", "a");
    Set("{C}:1:X", "{C}:2:b");
    // No language: the texts stay as written.
    EXPECT_TRUE(EvaluateCondition(vars, "{C}", "X", "0", "a", ""));
    EXPECT_FALSE(EvaluateCondition(vars, "{C}", "X", "0", "b", ""));
    // With a language: the name is text 1, the comparison value text 2.
    Set("LANGUAGE", "German");
    EXPECT_FALSE(EvaluateCondition(vars, "{C}", "X", "0", "a", ""));
    EXPECT_TRUE(EvaluateCondition(vars, "{C}", "X", "0", "b", ""));
    EXPECT_FALSE(EvaluateCondition(vars, "{C}", "NOPE", "5", "", ""));
    Set("{C}:1:NOPE", "");
    EXPECT_TRUE(EvaluateCondition(vars, "{C}", "NOPE", "5", "", ""));
    // A null translator turns translation off even though LANGUAGE is still set.
    SetConditionTranslator(nullptr);
    EXPECT_TRUE(EvaluateCondition(vars, "{C}", "X", "0", "a", ""));
}

// ConditionInteger accepts leading blanks (not tabs), one sign, and decimal or hex written with
// "$" or "0x"/"0X". Hex is read as 32 bits, so $80000000 is INT32_MIN. A decimal outside the int32
// range, trailing characters, an exponent or a sign after the hex prefix give nullopt.
TEST(ConditionInteger, FollowsTheIntegerRuleOfConditions) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {"0", 0},
        {"  -12", -12},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$7fffffff", 2147483647},
        {"$80000000", INT32_MIN},
        {"0XfF", 255},
        {"-$10", -16},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"7 ", std::nullopt},
        {"1e3", std::nullopt},
        {"\t7", std::nullopt},
        {"0x-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConditionInteger(c.text), c.expected) << c.text;
}

// ---- expressions ---------------------------------------------------------------------------

TEST(EvaluateExpression, GivesTrueFalseOrError) {
    // Operands must be double-quoted, the operators are =, <>, <, >, <=, >= and lowercase and/or,
    // and blanks may be spaces only. Two sides that pass the integer rule compare as numbers, so
    // "10" > "9" is TRUE, but "10" > "9x" compares text and is FALSE. And and or share one
    // precedence, so the first precedence case reads (TRUE or FALSE) and FALSE, which is FALSE.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"("1" = "1")", "TRUE"},
        {R"(("a" < "b") and ("b" < "a"))", "FALSE"},
        {R"("10" > "9")", "TRUE"},
        {R"("10" > "9x")", "FALSE"},
        {R"("+5" = "5")", "TRUE"},
        {R"("-0" = "0")", "TRUE"},
        {R"("2147483647" > "-2147483648")", "TRUE"},
        {R"("+" = "+")", "TRUE"},
        {R"("" = "")", "TRUE"},
        {R"("" < "a")", "TRUE"},
        {R"("B" < "a")", "TRUE"},
        {"\"\xE9\" > \"z\"", "TRUE"},
        {R"("a"<>"b")", "TRUE"},
        {R"("a"<="a")", "TRUE"},
        {R"("b">="c")", "FALSE"},
        {R"("1"  =  "1")", "TRUE"},
        {R"((("1"="1")))", "TRUE"},
        {R"("1"="1" and ("2"="2"))", "TRUE"},
        {R"("1"="1" or "1"="2")", "TRUE"},
        // equal precedence, strictly left to right
        {R"("1" = "1" or "1" = "2" and "1" = "2")", "FALSE"},
        {R"("1" = "2" and "1" = "2" or "1" = "1")", "TRUE"},
        // a doubled quote is one quote inside an operand
        {R"("say ""hi""" = "say ""hi""")", "TRUE"},
        {R"("x""" = "x")", "FALSE"},
        {R"("""" = """")", "TRUE"},
        // failures
        {"", "ERROR"},
        {"   ", "ERROR"},
        {R"("1" = "1" and)", "ERROR"},
        {R"(("1" = "1")", "ERROR"},
        {R"("1" == "1")", "ERROR"},
        {R"("1" "1")", "ERROR"},
        {R"("1" = "1)", "ERROR"},
        {R"("1"="1" and("2"="2"))", "ERROR"},
        {R"("1" = "1" AND "2" = "2")", "ERROR"},
        {R"("1" = "1" xor "2" = "2")", "ERROR"},
        {R"("1" = "1" "2" = "2")", "ERROR"},
        {"\"1\"\t=\t\"1\"", "ERROR"},
        {R"("1"="1") or ("2"="2")", "ERROR"},  // text left after the outer parenthesis
        {R"("1"="1"))", "ERROR"},
        {R"(1 = 1)", "ERROR"},
        {R"(())", "ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(EvaluateExpression(c.text), c.expected) << c.text;
}

// Unlike conditions, which fall back to text, an expression raises EConvertError for an
// integer-looking operand beyond 32 bits, and the message quotes the operand as written, sign
// included.
TEST(EvaluateExpression, IntegerOperandOutside32BitsIsAConversionError) {
    EXPECT_THROW(EvaluateExpression(R"("2147483648" = "1")"), EConvertError);
    EXPECT_THROW(EvaluateExpression(R"("1" = "-2147483649")"), EConvertError);
    try {
        EvaluateExpression(R"("+2147483648" > "1")");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'+2147483648' is not a valid integer value");
    }
    // No short-circuit: the right side is evaluated after a false left side.
    EXPECT_THROW(EvaluateExpression(R"("1" = "2" and "99999999999" = "1")"), EConvertError);
    // Text operands never convert.
    EXPECT_EQ(EvaluateExpression(R"("99999999999" = "x")"), "FALSE");
    // A bad operator fails before any conversion.
    EXPECT_EQ(EvaluateExpression(R"("99999999999" == "1")"), "ERROR");
}

// 100000 levels give ERROR instead of recursing that deep, while 100 levels still evaluate.
TEST(EvaluateExpression, DeepNestingFailsWithoutExhaustingTheStack) {
    const std::string deep = std::string(100000, '(') + R"("1"="1")" + std::string(100000, ')');
    EXPECT_EQ(EvaluateExpression(deep), "ERROR");
    const std::string fine = std::string(100, '(') + R"("1"="1")" + std::string(100, ')');
    EXPECT_EQ(EvaluateExpression(fine), "TRUE");
}

// Each $name$ is checked as if it were a quoted operand; the check still evaluates, so an operand
// beyond 32 bits throws instead of giving false.
TEST(IsValidExpression, ReadsEachReferenceAsAQuotedOperand) {
    EXPECT_TRUE(IsValidExpression(R"($A$ = "x")"));
    EXPECT_TRUE(IsValidExpression(R"($A$ = $B$ and ($C$ <> "1"))"));
    EXPECT_FALSE(IsValidExpression(R"($A$ == "x")"));
    EXPECT_FALSE(IsValidExpression(R"($A$ = "x" and)"));
    EXPECT_FALSE(IsValidExpression(""));
    EXPECT_THROW(IsValidExpression(R"("99999999999" = "1")"), EConvertError);
}

// Each reference is replaced by its value in quotes with inner quotes doubled, so INJECT's quotes
// and parentheses stay inside one operand and equal only the same text with its quotes doubled.
// The value of NESTED is expanded before quoting, names match ignoring case, and "$NOPE$" stays as
// bare text, which the parser rejects.
TEST_F(EvalTest, EvaluateExpressionCommandQuotesVariableValuesExactly) {
    Set("A", "say \"hi\"");
    Set("INJECT", "x\") or (\"1\"=\"1");
    Set("B", "x");
    Set("NESTED", "$B$!");
    Set("EMPTY", "");
    Set("N", "10");
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {R"($A$ = "say ""hi""")", "TRUE"},
        {R"($INJECT$ = "y")", "FALSE"},
        {R"($INJECT$ = "x"") or (""1""=""1")", "TRUE"},
        {R"($NESTED$ = "x!")", "TRUE"},
        {R"($EMPTY$ = "")", "TRUE"},
        {R"($N$ > "9")", "TRUE"},
        {R"($n$ = "10")", "TRUE"},
        {R"($NOPE$ = "1")", "ERROR"},  // a missing variable stays as written
        {R"("$$" = "$$")", "TRUE"},
        {R"("a$B$c" = "axc")", "ERROR"},  // a reference inside quotes becomes an operand of its own
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunEvaluateExpression(vars, c.expression), c.expected) << c.expression;
}

// In "$5 and $B$" the text between the first two dollars names no variable, so the second dollar
// is retried as an opening one and "$B$" becomes "x"; an unclosed "$B" is left alone.
TEST_F(EvalTest, ExpressionExpansionTriesAFailedClosingDollarAsTheNextOpening) {
    Set("B", "x");
    EXPECT_EQ(ExpandExpressionText(vars, "$5 and $B$"), "$5 and \"x\"");
    EXPECT_EQ(ExpandExpressionText(vars, "$$B$"), "$\"x\"");
    EXPECT_EQ(ExpandExpressionText(vars, "$B"), "$B");
}

// ---- Mathematics ---------------------------------------------------------------------------

struct MathCase {
    const char* a;
    const char* b;
    // Operation code as text; outside 0-15 the result is nullopt, which the loop shows as
    // "(none)".
    const char* op;
    const char* expected;
};

// Codes seen here: 0 add, 1 subtract and 2 multiply, all wrapping in 64 bits; 3 divides truncating
// toward zero and 4 keeps the dividend's sign; 5, 6 and 7 are and, or and xor (12 with 10 gives 8,
// 14, 6); 8 shifts left, and a shift of 64 or a negative one gives 0; 9 shifts right without sign,
// so -1 by 60 is 15; 10 is not and ignores B; 11 gives the first byte unsigned (0 for empty); 12
// makes a character from the low 8 bits, so 321 and -191 both give A.
TEST_F(EvalTest, MathematicsComputesEachOperation) {
    Set("FORTY", "40");
    const MathCase cases[] = {
        {"40", "2", "0", "42"},
        {"$FORTY$", "2", "0", "42"},
        {"9223372036854775807", "1", "0", "-9223372036854775808"},
        {"5", "3", "1", "2"},
        {"-9223372036854775808", "1", "1", "9223372036854775807"},
        {"4294967296", "4294967296", "2", "0"},
        {"-3", "7", "2", "-21"},
        {"7", "-2", "3", "-3"},
        {"-9223372036854775808", "-1", "3", "-9223372036854775808"},
        {"-7", "2", "4", "-1"},
        {"7", "-2", "4", "1"},
        {"-9223372036854775808", "-1", "4", "0"},
        {"12", "10", "5", "8"},
        {"12", "10", "6", "14"},
        {"12", "10", "7", "6"},
        {"1", "63", "8", "-9223372036854775808"},
        {"1", "64", "8", "0"},
        {"1", "-1", "8", "0"},
        {"-1", "60", "9", "15"},
        {"-1", "0", "9", "-1"},
        {"0", "", "10", "-1"},
        {"5", "not read", "10", "-6"},
        {"A", "", "11", "65"},
        {"", "", "11", "0"},
        {"\xE9t\xE9", "", "11", "233"},
        {"65", "", "12", "A"},
        {"321", "", "12", "A"},
        {"-191", "", "12", "A"},
    };
    for (const auto& c : cases) {
        // A fresh generator per row keeps the rows independent of one another's random state.
        TRandomGenerator g;
        EXPECT_EQ(RunMathematics(vars, g, c.a, c.b, c.op).value_or("(none)"), c.expected)
            << c.a << " op " << c.op << " " << c.b;
    }
}

// Unknown codes compute nothing and B is not converted, yet A is converted first, so a bad A still
// throws.
TEST_F(EvalTest, MathematicsOutsideTheOperationsComputesNothing) {
    TRandomGenerator g;
    EXPECT_EQ(RunMathematics(vars, g, "1", "1", "16"), std::nullopt);
    EXPECT_EQ(RunMathematics(vars, g, "1", "not read", "99"), std::nullopt);
    EXPECT_EQ(RunMathematics(vars, g, "1", "1", "-1"), std::nullopt);
    EXPECT_THROW(RunMathematics(vars, g, "x", "1", "16"), EConvertError);  // A is still read
}

// Conversion and division errors are both caught as std::runtime_error. A leading blank or a value
// past 64 bits fails here, although conditions accept blanks. The code itself is converted without
// expansion, op 13 converts B even when it is empty, op 10 converts A, and ops 3, 4 and 15 refuse
// zero.
TEST_F(EvalTest, MathematicsRaisesConversionAndDivisionErrors) {
    Set("OP", "0");
    struct Case {
        const char* a;
        const char* b;
        const char* op;
        const char* message;
    } cases[] = {
        {"abc", "1", "0", "'abc' is not a valid integer value"},
        {"1", "1.5", "0", "'1.5' is not a valid integer value"},
        {" 1", "1", "0", "' 1' is not a valid integer value"},
        {"9223372036854775808", "1", "0", "'9223372036854775808' is not a valid integer value"},
        {"1", "", "13", "'' is not a valid integer value"},
        {"", "1", "10", "'' is not a valid integer value"},
        {"1", "1", "x", "'x' is not a valid integer value"},
        {"1", "1", "$OP$", "'$OP$' is not a valid integer value"},  // not expanded
        {"1", "0", "3", "Division by zero"},
        {"1", "0", "4", "Division by zero"},
        {"0", "", "15", "Division by zero"},
    };
    for (const auto& c : cases) {
        TRandomGenerator g;
        try {
            RunMathematics(vars, g, c.a, c.b, c.op);
            ADD_FAILURE() << "no error for " << c.a << " op " << c.op << " " << c.b;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Code 13 seeds the multiplier with A and the increment with B, keeping their low 32 bits, and
// returns A + B. Code 14 sets the state to A. Code 15 computes n = state * multiplier + increment
// in 32 bits, returns n % A and keeps n % 32767 as the state. With 3, 5 and state 7, n = 26 and 26
// % 10 = 6; then n = 83 and 83 % 10 = 3.
TEST_F(EvalTest, MathematicsGeneratorIsSeededAndStepped) {
    struct Step {
        const char* a;
        const char* b;
        const char* op;
        const char* expected;
    };
    // Steps run in order on one generator because each draw depends on the state the previous one
    // left.
    auto run = [&](TRandomGenerator& g, std::initializer_list<Step> steps) {
        for (const Step& s : steps)
            EXPECT_EQ(RunMathematics(vars, g, s.a, s.b, s.op), s.expected) << s.op << " " << s.a;
    };
    TRandomGenerator g;
    run(g, {{"3", "5", "13", "8"},
            {"7", "", "14", "7"},
            {"10", "", "15", "6"},
            {"10", "", "15", "3"}});
    EXPECT_EQ(g.state, 83);

    // n wraps in 32 bits: 65537 * 65537 = 2^32 + 131073; state 131073 mod 32767 = 5.
    TRandomGenerator w;
    run(w, {{"65537", "0", "13", "65537"},
            {"65537", "", "14", "65537"},
            {"1000", "", "15", "73"},
            {"1000", "", "15", "685"}});
    EXPECT_EQ(w.state, 327685 % 32767);

    // Seeds keep their low 32 bits; a negative n keeps its sign in both remainders.
    TRandomGenerator n;
    // 4294967295 and 4294967296 keep the low 32 bits -1 and 0, yet the returned sum is the full
    // 64-bit 8589934591. Then n = 5 * -1 + 0 = -5, and -5 % 3 is -2.
    run(n, {{"4294967295", "4294967296", "13", "8589934591"},
            {"5", "", "14", "5"},
            {"3", "", "15", "-2"}});
    EXPECT_EQ(n.multiplier, -1);
    EXPECT_EQ(n.increment, 0);
    EXPECT_EQ(n.state, -5);
}

}  // namespace
}  // namespace qv
