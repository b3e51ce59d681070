// Text form -> dialog file -> text form: every value type and nesting case comes
// back unchanged, with the stream type the text asks for.
#include <gtest/gtest.h>

#include "FormStream.h"
#include "FormText.h"

namespace qv::forms {
namespace {

// Wraps property lines in a root object header and its closing end, the same layout the writer
// produces. Bodies therefore carry their own two-space indent and a trailing newline.
std::string Form(const std::string& body) {
    return "object Page: TPoolTemplate\n" + body + "end\n";
}

// Text -> tree -> dialog file -> tree -> text.
std::string RoundTrip(const std::string& text, FormObject* tree = nullptr) {
    // The second argument names the source in error messages, which have the form "page.txt:3:
    // ..." in the error cases below.
    FormObject parsed = ParseFormText(text, "case");
    std::string file = WriteDialogFile(parsed);
    DialogFile back = ReadDialogFile(file);
    // This compares the tree read back from the dialog file with the parsed tree. A value that the
    // binary stage changes fails here even when the text writer would print it the same way. The
    // check does not stop the test, so the text is still returned.
    EXPECT_EQ(back.root, parsed);
    // Optional out-parameter: callers that inspect stream types or flags get a copy of the tree
    // after it has been through the dialog file.
    if (tree) *tree = back.root;
    return WriteFormText(back.root);
}

// One parameter of the value suite. Only the first property's type is checked, so later lines in a
// body only need to round-trip as text.
struct ValueCase {
    const char* body;  // one property "  A = ..." (and more lines), as the writer writes it
    ValueType type;    // stream type of A
};
// gtest prints a failing parameter with this overload, so a failure shows the property text rather
// than the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.body;
}

class FormValueRoundTrip : public testing::TestWithParam<ValueCase> {};

// Two checks per case. The text that comes back must equal the input byte for byte. The first
// property's stream type must be the one the case names.
TEST_P(FormValueRoundTrip, KeepsTextAndType) {
    std::string text = Form(GetParam().body);
    FormObject tree;
    EXPECT_EQ(RoundTrip(text, &tree), text);
    // ASSERT rather than EXPECT, so the test stops before indexing properties[0] of an empty list.
    ASSERT_FALSE(tree.properties.empty());
    EXPECT_EQ(tree.properties[0].value.type, GetParam().type) << GetParam().body;
}

// Integer cases sit on each range boundary. For example, 127 and -128 fit Int8, while 128 exceeds
// 127 and moves to Int16. A type written explicitly, such as Int16(5), keeps that type even when a
// smaller one would hold the value. The last case checks that end = 1, as the first property,
// still gets Int8.
INSTANTIATE_TEST_SUITE_P(
    Types, FormValueRoundTrip,
    testing::Values(
        // Integers take the smallest type that holds them; a wider one is named.
        ValueCase{"  A = 127\n", ValueType::Int8}, ValueCase{"  A = -128\n", ValueType::Int8},
        ValueCase{"  A = 128\n", ValueType::Int16}, ValueCase{"  A = -32768\n", ValueType::Int16},
        ValueCase{"  A = 32768\n", ValueType::Int32},
        ValueCase{"  A = -2147483648\n", ValueType::Int32},
        ValueCase{"  A = 2147483648\n", ValueType::Int64},
        ValueCase{"  A = -9223372036854775808\n", ValueType::Int64},
        ValueCase{"  A = 9223372036854775807\n", ValueType::Int64},
        ValueCase{"  A = Int16(5)\n", ValueType::Int16},
        ValueCase{"  A = Int32(-1)\n", ValueType::Int32},
        ValueCase{"  A = Int64(0)\n", ValueType::Int64},
        // Floating point: extended, single (s), currency (c), date (d).
        ValueCase{"  A = 1.5\n", ValueType::Extended},
        ValueCase{"  A = 0.1\n", ValueType::Extended},
        ValueCase{"  A = -0.0\n", ValueType::Extended},
        ValueCase{"  A = 1e+4000\n", ValueType::Extended},  // beyond a double
        ValueCase{"  A = 4e-4951\n", ValueType::Extended},  // subnormal
        ValueCase{"  A = 0.1s\n", ValueType::Single},
        ValueCase{"  A = 1e-45s\n", ValueType::Single},
        ValueCase{"  A = 45000.5d\n", ValueType::Date},
        ValueCase{"  A = 0c\n", ValueType::Currency},
        ValueCase{"  A = -0.0001c\n", ValueType::Currency},
        ValueCase{"  A = 922337203685477.5807c\n", ValueType::Currency},
        ValueCase{"  A = -922337203685477.5808c\n", ValueType::Currency},
        // Values without a decimal form keep their bytes.
        ValueCase{"  A = Extended({\n    00000000000000C0FF7F})\n", ValueType::Extended},  // NaN
        ValueCase{"  A = Extended({\n    0000000000000040FF3F})\n",
                  ValueType::Extended},  // unnormal
        ValueCase{"  A = Single({\n    0000C07F})\n", ValueType::Single},
        ValueCase{"  A = Date({\n    000000000000F07F})\n", ValueType::Date},
        // Strings: short, long, wide when a code above 255 occurs; others named.
        ValueCase{"  A = ''\n", ValueType::String}, ValueCase{"  A = 'it''s'\n", ValueType::String},
        ValueCase{"  A = #0'x'#9#255\n", ValueType::String},
        ValueCase{"  A =\n    'line one'#13#10 +\n    'line two'\n", ValueType::String},
        ValueCase{"  A = 'x'#1234\n", ValueType::WString},
        ValueCase{"  A = #65535#0\n", ValueType::WString},
        ValueCase{"  A = LString('short')\n", ValueType::LString},
        ValueCase{"  A = WString('caf'#233)\n", ValueType::WString},
        ValueCase{"  A = UTF8String('caf'#195#169)\n", ValueType::UTF8String},
        ValueCase{"  A = UTF8String('')\n", ValueType::UTF8String},
        // Identifiers, truth values, nil, Null.
        ValueCase{"  A = clBtnFace\n", ValueType::Ident},
        ValueCase{"  A = Owner.Label1\n", ValueType::Ident},
        ValueCase{"  A = Ident('nil')\n", ValueType::Ident},
        ValueCase{"  A = True\n", ValueType::True}, ValueCase{"  A = False\n", ValueType::False},
        ValueCase{"  A = nil\n", ValueType::Nil}, ValueCase{"  A = Null\n", ValueType::Null},
        // Sets and binary data.
        ValueCase{"  A = []\n", ValueType::Set},
        ValueCase{"  A = [akLeft, akTop, akRight]\n", ValueType::Set},
        ValueCase{"  A = {}\n", ValueType::Binary},
        ValueCase{"  A = {\n"
                  "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
                  "    FF}\n",
                  ValueType::Binary},
        // Lists and collections, nested into each other.
        ValueCase{"  A = ()\n", ValueType::List},
        ValueCase{"  A = (\n    'a'\n    1\n    (\n      2\n      (\n        [x]))\n    <>)\n",
                  ValueType::List},
        ValueCase{"  A = <>\n", ValueType::Collection},
        ValueCase{"  A = <\n"
                  "    item\n"
                  "      Width = 10\n"
                  "      Font.Style = [fsBold]\n"
                  "    end\n"
                  "    item [3]\n"
                  "    end\n"
                  "    item [Int32(4)]\n"
                  "      Sub = <\n"
                  "        item\n"
                  "          Items = (\n"
                  "            'x')\n"
                  "        end>\n"
                  "    end>\n",
                  ValueType::Collection},
        // Keywords are property names where an '=' follows.
        ValueCase{"  end = 1\n  object = item\n", ValueType::Int8}));

// Builds five 64-character pieces (a..., b..., through e...) and a final 'end', each joined by
// '+'. Since the text must come back unchanged, the writer has to break a long string at the same
// 64-character pieces.
TEST(FormTextRoundTrip, LongStringsBecomeLongStringsInLines) {
    std::string body = "  A =\n";
    for (int i = 0; i < 5; ++i) body += "    '" + std::string(64, char('a' + i)) + "' +\n";
    body += "    'end'\n";
    FormObject tree;
    EXPECT_EQ(RoundTrip(Form(body), &tree), Form(body));
    // The expected type is LString here, while the short quoted strings in the value suite get
    // String.
    EXPECT_EQ(tree.properties[0].value.type, ValueType::LString);
    // 5 × 64 + 3 = 323 bytes, the pieces concatenated without the quotes or the '+' signs.
    EXPECT_EQ(tree.properties[0].value.bytes.size(), 5u * 64 + 3);
}

// Covers each header form: child position in brackets, plain or with a named integer type; a class
// without an object name; and inherited, inline and both together.
TEST(FormTextRoundTrip, ObjectHeadersFlagsAndNesting) {
    const std::string text =
        "object Page: TPoolTemplate\n"
        "  Caption = 'Setup'\n"
        "  object Panel1: TPanel\n"
        "    object Group: TGroupBox [2]\n"
        "      object Inner: TLabel [Int32(7)]\n"
        "        Caption = 'deep'\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "  object TBevel\n"
        "  end\n"
        "  inherited Old: TButton\n"
        "  end\n"
        "  inline Frame1: TPanel\n"
        "  end\n"
        "  inherited inline Frame2: TPanel\n"
        "  end\n"
        "  inherited inline: TPanel\n"
        "  end\n"
        "end\n";
    FormObject tree;
    EXPECT_EQ(RoundTrip(text, &tree), text);
    // Six direct children of the root: Panel1, the unnamed TBevel, Old, Frame1, Frame2, and the
    // object named inline.
    ASSERT_EQ(tree.children.size(), 6u);
    const FormObject& group = tree.children[0].children[0];
    // A bracketed position sets exactly kFlagChildPos. The plain 2 is held in childPos as an
    // integer, and Int32(7) one level deeper keeps its named type.
    EXPECT_EQ(group.flags, kFlagChildPos);
    EXPECT_EQ(group.childPos->integer, 2);
    EXPECT_EQ(group.children[0].childPos->type, ValueType::Int32);
    // A header with only a class name gives an empty object name.
    EXPECT_EQ(tree.children[1].name, "");
    EXPECT_EQ(tree.children[1].className, "TBevel");
    EXPECT_EQ(tree.children[2].flags, kFlagInherited);
    EXPECT_EQ(tree.children[3].flags, kFlagInline);
    EXPECT_EQ(tree.children[4].flags, kFlagInherited | kFlagInline);
    // When "inline" is directly followed by ':', it is read as the object name rather than a flag,
    // so only kFlagInherited is set.
    EXPECT_EQ(tree.children[5].flags, kFlagInherited);
    EXPECT_EQ(tree.children[5].name, "inline");
}

// The two texts are not round-tripped; only the parsed trees are compared. Spelling therefore has
// to vanish in parsing. For example, $FF becomes 255 and 'a' + 'b'#33 becomes 'ab!'.
TEST(FormTextRoundTrip, ReadsLooserTextIntoTheSameTree) {
    // Other spellings of the same values: hex, spacing, case, suffix on integers;
    // a byte order mark in front.
    FormObject loose = ParseFormText(
        "\xEF\xBB\xBFOBJECT Page : TPoolTemplate  A = $FF B = 'a' + 'b'#33 C = 5s D = 2c E = TRUE\n"
        "F = ( 1 2 ) G = [ x , y ] H = { 0A 0b } I = int16( 7 ) END");
    FormObject canonical = ParseFormText(
        "object Page: TPoolTemplate\n  A = 255\n  B = 'ab!'\n  C = 5.0s\n  D = 2.0c\n  E = True\n"
        "  F = (\n    1\n    2)\n  G = [x, y]\n  H = {\n    0A0B}\n  I = Int16(7)\nend\n");
    // Tree equality also covers the keyword case (OBJECT, END, TRUE), the byte order mark, and
    // properties written on one line without line breaks.
    EXPECT_EQ(loose, canonical);
}

// Pins the parsed representation against fixed encodings rather than against this writer's own
// output, so a reader and writer that agree on a wrong encoding still fail.
TEST(FormTextRoundTrip, KnownStreamValues) {
    // The stream encodings of a few values, as the framework's format defines them.
    FormObject tree = ParseFormText(Form("  E = 1.5\n  S = 0.5s\n  C = 1.5c\n  D = 1.0d\n"));
    // Extended, single and date values are kept as byte strings of 10, 4 and 8 bytes. Currency is
    // kept as an integer.
    EXPECT_EQ(tree.properties[0].value.bytes, std::string("\0\0\0\0\0\0\0\xC0\xFF\x3F", 10));
    EXPECT_EQ(tree.properties[1].value.bytes, std::string("\0\0\0\x3F", 4));
    // Currency is scaled by 10000: 1.5c gives 1.5 × 10000 = 15000. This matches the error case
    // that allows at most 4 decimals.
    EXPECT_EQ(tree.properties[2].value.integer, 15000);
    EXPECT_EQ(tree.properties[3].value.bytes, std::string("\0\0\0\0\0\0\xF0\x3F", 8));
}

// The message field is matched as a substring, so a case can name just the distinctive part of a
// message.
struct ErrorCase {
    const char* text;
    const char* message;  // part of the expected message
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.text;
}

class FormTextErrors : public testing::TestWithParam<ErrorCase> {};

// Parsing must throw EFormError; if it returns, FAIL reports the accepted text. An exception of
// another type is not caught here and fails the test as an uncaught exception.
TEST_P(FormTextErrors, AreReportedWithTheLine) {
    try {
        ParseFormText(GetParam().text, "page.txt");
        FAIL() << "accepted: " << GetParam().text;
    } catch (const EFormError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormTextErrors,
    testing::Values(
        ErrorCase{"", "page.txt:1: the form must start with 'object'"},
        ErrorCase{"object A: TPanel\n  X = 1\n", "page.txt:3: 'end' of object 'A' missing"},
        ErrorCase{"object A: TPanel\nend\nend\n", "page.txt:3: text after the end"},
        ErrorCase{"object A: TPanel\n  X = 'abc\nend\n", "page.txt:2: unterminated string"},
        ErrorCase{"object A: TPanel\n  X = 'a' +\nend\n", "page.txt:3: string expected after '+'"},
        ErrorCase{"object A: TPanel\n  X = #70000\nend\n", "invalid character code"},
        ErrorCase{"object A: TPanel\n  X = 'caf\xC3\xA9'#300\nend\n", "as #N character codes"},
        ErrorCase{"object A: TPanel\n  X = Int8(128)\nend\n", "out of range for Int8"},
        ErrorCase{"object A: TPanel\n  X = 9223372036854775808\nend\n", "integer out of range"},
        ErrorCase{"object A: TPanel\n  X = 99999999999999999999\nend\n", "number out of range"},
        ErrorCase{"object A: TPanel\n  X = 1e99999\nend\n", "out of range"},
        ErrorCase{"object A: TPanel\n  X = 1.23456c\nend\n", "at most 4 decimals"},
        ErrorCase{"object A: TPanel\n  X = 1e3c\nend\n", "currency must be written"},
        ErrorCase{"object A: TPanel\n  X = 12abc\nend\n", "invalid number"},
        ErrorCase{"object A: TPanel\n  X = {0A1}\nend\n", "odd number"},
        ErrorCase{"object A: TPanel\n  X = {0G}\nend\n", "invalid character in binary"},
        ErrorCase{"object A: TPanel\n  X = (1 Null)\nend\n", "Null cannot be a list element"},
        ErrorCase{"object A: TPanel\n  X = (1\nend\n", "list without ')'"},
        ErrorCase{"object A: TPanel\n  X = <item X = 1>\nend\n", "'end' of the item expected"},
        ErrorCase{"object A: TPanel\n  X = Foo(1)\nend\n", "unknown value type 'Foo'"},
        ErrorCase{"object A: TPanel\n  X = LString('a'#300)\nend\n", "above 255 in a byte string"},
        ErrorCase{"object A: TPanel\n  X = Extended({00})\nend\n", "10 bytes of binary data"},
        ErrorCase{"object A: TPanel\n  X = Ident('1a')\nend\n", "invalid identifier"},
        ErrorCase{"object A: TPanel [Int64(1)]\nend\n", "must be a 32-bit integer"},
        ErrorCase{"object A.B: TPanel\nend\n", "class name expected"},
        ErrorCase{"object A: TPanel\n  X = @\nend\n", "unexpected character '@'"},
        ErrorCase{"object A: TPanel\n  5 = 1\nend\n", "property, object or 'end' expected"}));

TEST(FormTextErrors, NestingIsLimited) {
    std::string deep;
    for (int i = 0; i <= kMaxFormNesting; ++i) deep += "object A: TPanel\n";
    for (int i = 0; i <= kMaxFormNesting; ++i) deep += "end\n";
    EXPECT_THROW(ParseFormText(deep), EFormError);
    // This text also lacks every ')' and the closing end, so it only checks that ten thousand open
    // parentheses end in EFormError.
    std::string lists = "object A: TPanel\n  X = " + std::string(10000, '(');
    EXPECT_THROW(ParseFormText(lists), EFormError);
    // One level less is fine.
    std::string ok;
    // Exactly kMaxFormNesting levels, one fewer than above, must parse without throwing. This
    // places the limit precisely between the two counts.
    for (int i = 0; i < kMaxFormNesting; ++i) ok += "object A: TPanel\n";
    for (int i = 0; i < kMaxFormNesting; ++i) ok += "end\n";
    EXPECT_NO_THROW(ParseFormText(ok));
}

}  // namespace
}  // namespace qv::forms
