// The dialog-file reader on hand-made, truncated and corrupt streams.
#include <gtest/gtest.h>

#include "DialogClasses.h"
#include "FormStream.h"
#include "FormText.h"

namespace qv::forms {
namespace {

// A short string as the stream stores it: one length byte, then the bytes.
std::string Short(std::string_view s) {
    return char(s.size()) + std::string(s);
}
// Four bytes, least significant first.
std::string U32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// Resource header: byte 0 is the marker and byte 1 the resource type 10, as the header test
// changes them; then the name TPAGE ended by a zero byte, two flag bytes that read as 0x1030, and
// the stream size, which must equal the number of bytes that follow.
std::string Header(size_t size) {
    return std::string("\xFF\x0A\x00", 3) + "TPAGE" + std::string("\0\x30\x10", 3) +
           U32(uint32_t(size));
}
std::string WithHeader(const std::string& stream) {
    return Header(stream.size()) + stream;
}

// "TPF0", a root TPage named Page with the given properties, and no children.
std::string Stream(const std::string& properties) {
    // Two zero bytes end the property list and the child list.
    return "TPF0" + Short("TPage") + Short("Page") + properties + std::string(2, '\0');
}

// Returns the reader's message, or "accepted" when the file reads.
std::string ErrorOf(const std::string& file) {
    try {
        ReadDialogFile(file);
    } catch (const EFormError& e) {
        return e.what();
    }
    return "accepted";
}

// Each property value starts with a type byte, and integers are little-endian, so \x10\x27 is
// 0x2710 = 10000 and the eight bytes of Big make 2^32. In Cols each collection item opens with
// \x01 and closes with a zero, and the second item is preceded by an Int8 order of 3. Looking up
// "TAG" finds Tag, so names match ignoring case.
TEST(FormReader, ReadsAHandMadeStream) {
    std::string props = Short("Tag") + "\x02\x05" +                                   // Int8 5
                        Short("Left") + "\x03\x10\x27" +                              // Int16 10000
                        Short("Big") + "\x13" + std::string("\0\0\0\0\1\0\0\0", 8) +  // Int64 2^32
                        Short("Caption") + "\x06" + Short("OK") +                     // String
                        Short("Visible") + "\x08" +                                   // False
                        Short("Anchors") + "\x0B" + Short("akLeft") + Short("akTop") + '\0' +
                        Short("Hint") + "\x12" + U32(2) +
                        std::string("\x34\x12\x41\x00", 4) +  // WString
                        Short("Items.Strings") + "\x01\x06" + Short("a") + "\x0C" + U32(1) + "b" +
                        '\0' +  // list of String, LString
                        Short("OnClick") + "\x07" + Short("Button1Click") +  // Ident
                        Short("Data") + "\x0A" + U32(3) + "xyz" +            // Binary
                        Short("Cols") + "\x0E\x01" + Short("Width") + "\x02\x0A" + '\0' +
                        "\x02\x03" + "\x01" + '\0' + '\0';  // collection: item, item [3]
    // The child opens with the flags byte \xF2, which the reader keeps as kFlagChildPos, followed
    // by its position as an Int8 of 1.
    std::string child =
        std::string("\xF2\x02\x01", 3) + Short("TButton") + Short("Next") + '\0' + '\0';
    // After the root's properties, one zero ends them, then comes the child, then one zero ends
    // the child list.
    std::string stream = "TPF0" + Short("TPage") + Short("Page") + props + '\0' + child + '\0';
    DialogFile file = ReadDialogFile(WithHeader(stream));

    EXPECT_EQ(file.header.name, "TPAGE");
    EXPECT_EQ(file.header.flags, 0x1030);
    const FormObject& root = file.root;
    EXPECT_EQ(root.className, "TPage");
    EXPECT_EQ(root.name, "Page");
    ASSERT_EQ(root.properties.size(), 11u);
    EXPECT_EQ(root.FindProperty("TAG")->value, FormValue::Integer(5));
    EXPECT_EQ(root.FindProperty("Left")->value, FormValue::Integer(10000));
    EXPECT_EQ(root.FindProperty("Big")->value.type, ValueType::Int64);
    EXPECT_EQ(root.FindProperty("Big")->value.integer, int64_t(1) << 32);
    EXPECT_EQ(root.FindProperty("Caption")->value, FormValue::Text("OK"));
    EXPECT_EQ(root.FindProperty("Visible")->value.type, ValueType::False);
    EXPECT_EQ(root.FindProperty("Anchors")->value.elements,
              (std::vector<std::string>{"akLeft", "akTop"}));
    EXPECT_EQ(root.FindProperty("Hint")->value.wide,
              u"\x1234"
              u"A");
    const FormValue& items = root.FindProperty("Items.Strings")->value;
    ASSERT_EQ(items.list.size(), 2u);
    EXPECT_EQ(items.list[1].type, ValueType::LString);
    EXPECT_EQ(items.list[1].bytes, "b");
    EXPECT_EQ(root.FindProperty("OnClick")->value.bytes, "Button1Click");
    EXPECT_EQ(root.FindProperty("Data")->value.bytes, "xyz");
    const FormValue& cols = root.FindProperty("Cols")->value;
    ASSERT_EQ(cols.items.size(), 2u);
    EXPECT_EQ(cols.items[0].properties[0].name, "Width");
    EXPECT_FALSE(cols.items[0].order.has_value());
    EXPECT_EQ(cols.items[1].order->integer, 3);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].flags, kFlagChildPos);
    EXPECT_EQ(root.children[0].childPos->integer, 1);
    EXPECT_EQ(root.children[0].name, "Next");

    // Written back, the stream is the same bytes.
    EXPECT_EQ(WriteObjectStream(root), stream);
}

// Each part of the header is checked: the marker, the resource type, the size in either direction,
// the TPF0 signature and any bytes left after the root.
TEST(FormReader, HeaderMustBeAFormResource) {
    std::string stream = Stream("");
    std::string good = WithHeader(stream);
    EXPECT_NO_THROW(ReadDialogFile(good));
    std::string wrongMarker = good, wrongType = good;
    wrongMarker[0] = '\xFE';
    wrongType[1] = '\x0B';
    EXPECT_NE(ErrorOf(wrongMarker).find("Invalid stream format: resource header"),
              std::string::npos);
    EXPECT_NE(ErrorOf(wrongType).find("Invalid stream format: resource type is not 10"),
              std::string::npos);
    EXPECT_NE(ErrorOf(stream).find("Invalid stream format"), std::string::npos);  // no header
    EXPECT_NE(ErrorOf(Header(stream.size() + 1) + stream).find("size does not match"),
              std::string::npos);
    EXPECT_NE(ErrorOf(Header(stream.size() - 1) + stream).find("size does not match"),
              std::string::npos);
    EXPECT_NE(ErrorOf(WithHeader("TPF1" + stream.substr(4))).find("no TPF0 signature"),
              std::string::npos);
    EXPECT_NE(ErrorOf(WithHeader(stream + '\0')).find("data after the root object"),
              std::string::npos);
}

// A dialog file with every value type and some nesting.
std::string RichFile() {
    // One property per value type, including wide strings, sets, lists, binary data and
    // collections, plus a child with an order, a grandchild and an inherited object, so truncation
    // and corruption reach every reader path.
    return WriteDialogFile(ParseFormText(
        "object Page: TPoolTemplate\n"
        "  A = 1\n  B = 1000\n  C = 100000\n  D = 10000000000\n  E = 1.5\n  F = 1.5s\n"
        "  G = 1.5c\n  H = 1.5d\n  I = 'short'\n  J = 'wide'#300\n  K = LString('l')\n"
        "  L = UTF8String('u')\n  M = ident\n  N = True\n  O = False\n  P = nil\n  Q = Null\n"
        "  R = {00FF}\n  S = [a, b]\n  T = (1 'x' (2))\n  U = <item [1] V = 1 end item end>\n"
        "  object Panel1: TPanel [3]\n    object Label1: TLabel\n      Caption = 'x'\n"
        "    end\n  end\n  inherited Old: TButton\n  end\nend\n"));
}

// Every proper prefix must throw EFormError. The first cut mostly fails on the header's size; the
// second rebuilds the header for the cut stream so that the object reader itself meets the end of
// the data.
TEST(FormReader, EveryTruncationFailsCleanly) {
    std::string file = RichFile();
    ASSERT_NO_THROW(ReadDialogFile(file));
    size_t streamStart = file.find("TPF0");
    for (size_t n = 0; n < file.size(); ++n) {
        // With the header's size corrected, the object stream itself is cut short.
        std::string cut = file.substr(0, n);
        EXPECT_THROW(ReadDialogFile(cut), EFormError) << n;
        if (n >= streamStart) {
            std::string stream = file.substr(streamStart, n - streamStart);
            EXPECT_THROW(ReadDialogFile(Header(stream.size()) + stream), EFormError) << n;
        }
    }
}

// Any stream the reader accepts is a tree that writes back and reads the same,
// also through the text form.
void ExpectConsistent(const std::string& bytes) {
    // A rejected stream passes; an accepted one must come back unchanged through a binary write
    // and read, and through a text write and parse.
    DialogFile file;
    try {
        file = ReadDialogFile(bytes);
    } catch (const EFormError&) {
        return;
    }
    EXPECT_EQ(ReadDialogFile(WriteDialogFile(file.root)).root, file.root);
    EXPECT_EQ(ParseFormText(WriteFormText(file.root)), file.root);
}

TEST(FormReader, CorruptBytesFailCleanlyOrReadConsistently) {
    std::string file = RichFile();
    for (size_t i = 0; i < file.size(); ++i) {
        // Each byte in turn is replaced by each of ten values, among them zero, 0x7F and 0x80, and
        // bytes this file uses as type and flag markers.
        for (uint8_t b : {0x00, 0x01, 0x05, 0x07, 0x0E, 0x13, 0x7F, 0x80, 0xF2, 0xFF}) {
            std::string bad = file;
            bad[i] = char(b);
            ExpectConsistent(bad);
        }
    }
}

// Each value follows a property X. Lengths are read as signed 32-bit, so 0x80000000 and 0xFFFFFFFF
// are negative. WString counts two-byte characters, so 0x40000000 far exceeds the two bytes
// present. String's 0xFF asks for 255 bytes but gets 3.
TEST(FormReader, AbsurdLengthsAreRefused) {
    struct Case {
        std::string value;
        const char* message;
    } cases[] = {
        {"\x0C" + U32(0x7FFFFFFF), "length beyond the end of data"},  // LString
        {"\x0C" + U32(0x80000000), "negative length"},
        {"\x12" + U32(0x40000000) + "ab", "length beyond the end of data"},  // WString
        {"\x0A" + U32(0xFFFFFFFF), "negative length"},                       // Binary
        {"\x14" + U32(100) + "abc", "length beyond the end of data"},        // UTF8String
        {"\x06\xFF"
         "abc",
         "unexpected end of data"},  // String
        {"\x15", "unknown value type 21"},
        {"\x07\x03"
         "a b",
         "invalid identifier"},
        {std::string("\x0B\x01-\x00", 4), "invalid set element"},
        {"\x0E\x02\x01\x06", "collection item does not start with a list"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf(WithHeader(Stream(Short("X") + c.value)));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Class names must be non-empty and free of blanks, and component names must not start with a
// digit. Unknown flag bytes fail, the child position must be an integer (here it is the String
// "x"), and a property name may not hold an empty part as in "A..B".
TEST(FormReader, NamesAndFlagsAreChecked) {
    auto object = [](const std::string& head) {
        return WithHeader("TPF0" + head + std::string(2, '\0'));
    };
    EXPECT_NE(ErrorOf(object(Short("") + Short("A"))).find("invalid class name"),
              std::string::npos);
    EXPECT_NE(ErrorOf(object(Short("T X") + Short("A"))).find("invalid class name"),
              std::string::npos);
    EXPECT_NE(ErrorOf(object(Short("TX") + Short("1A"))).find("invalid component name"),
              std::string::npos);
    EXPECT_NE(ErrorOf(object("\xF8" + Short("TX") + Short("A"))).find("unknown object flags"),
              std::string::npos);
    EXPECT_NE(ErrorOf(object("\xF2\x06\x01x" + Short("TX") + Short("A"))).find("not an integer"),
              std::string::npos);
    EXPECT_NE(ErrorOf(WithHeader(Stream(Short("A..B") + "\x02\x01"))).find("invalid property name"),
              std::string::npos);
}

// Each level adds a TPanel with an empty name and a zero ending its properties, and zeros then
// close the child lists. kMaxFormNesting levels are read and one more is refused. A million levels
// of objects, or of nested lists (\x01), fail with the same message rather than exhausting the
// stack.
TEST(FormReader, NestingIsLimitedWithoutExhaustingTheStack) {
    auto nested = [](int depth) {
        std::string s = "TPF0";
        for (int i = 0; i < depth; ++i) s += Short("TPanel") + Short("") + '\0';
        for (int i = 0; i < depth + 1; ++i) s += '\0';
        s.pop_back();
        return WithHeader(s);
    };
    EXPECT_NO_THROW(ReadDialogFile(nested(kMaxFormNesting)));
    EXPECT_NE(ErrorOf(nested(kMaxFormNesting + 1)).find("nesting too deep"), std::string::npos);
    EXPECT_NE(ErrorOf(nested(1000000)).find("nesting too deep"), std::string::npos);
    std::string lists = Stream(Short("X") + std::string(1000000, '\x01'));
    EXPECT_NE(ErrorOf(WithHeader(lists)).find("nesting too deep"), std::string::npos);
}

// Each value takes two stream bytes, so a small file can ask for a huge tree. The root and the
// list count as nodes, hence kMaxFormNodes - 2 values fit and one more fails; the text parser
// keeps the same limit.
TEST(FormReader, SizeOfTheTreeIsLimited) {
    // Two bytes per value in the stream, far more in the tree.
    auto list = [](size_t n) {
        std::string values;
        for (size_t i = 0; i < n; ++i) values += std::string("\x02\x01", 2);
        return WithHeader(Stream(Short("X") + "\x01" + values + '\0'));
    };
    EXPECT_NO_THROW(ReadDialogFile(list(kMaxFormNodes - 2)));  // with the root and the list
    EXPECT_NE(ErrorOf(list(kMaxFormNodes - 1)).find("too many values"), std::string::npos);
    std::string text = "object A: TPanel\n  X = (";
    for (size_t i = 0; i < kMaxFormNodes; ++i) text += " 1";
    text += ")\nend\n";
    EXPECT_THROW(ParseFormText(text), EFormError);
}

// The writer refuses what the binary form cannot express: Null inside a list, a short String of
// 256 bytes behind a one-byte length, an Int8 of 128, and the child-position flag with no
// position.
TEST(FormWriter, RefusesTreesTheStreamCannotHold) {
    FormObject root;
    root.className = "TPage";
    EXPECT_NO_THROW(WriteObjectStream(root));
    FormObject bad = root;
    bad.properties.push_back({"X", FormValue::Of(ValueType::List)});
    bad.properties[0].value.list.push_back(FormValue::Of(ValueType::Null));
    EXPECT_THROW(WriteObjectStream(bad), EFormError);
    bad = root;
    bad.properties.push_back({"X", FormValue::Of(ValueType::String)});
    bad.properties[0].value.bytes.assign(256, 'x');
    EXPECT_THROW(WriteObjectStream(bad), EFormError);
    bad = root;
    bad.properties.push_back({"X", FormValue::Of(ValueType::Int8)});
    bad.properties[0].value.integer = 128;
    EXPECT_THROW(WriteObjectStream(bad), EFormError);
    bad = root;
    bad.flags = kFlagChildPos;  // without a position
    EXPECT_THROW(WriteObjectStream(bad), EFormError);
    // A class name of 240 characters or more gets the flags prefix, so it reads back.
    FormObject longName = root;
    longName.className = "T" + std::string(244, 'x');
    EXPECT_EQ(ReadObjectStream(WriteObjectStream(longName)), longName);
}

// 44 class names are known. Unknown classes are reported once each, in tree order, without the
// root's class, and lowercase tbutton is accepted, so matching ignores case.
TEST(DialogClasses, UnknownClassesAreReportedByName) {
    EXPECT_EQ(DialogClassNames().size(), 44u);
    FormObject root = ParseFormText(
        "object Page: TNotAControl\n"
        "  object P: TPanel\n    object F: TFancyGrid\n    end\n    object B: tbutton\n    end\n"
        "  end\n  object G: TFancyGrid\n  end\n  object W: TWebBrowser\n  end\n"
        "  object V: TVistaGlass\n  end\nend\n");
    EXPECT_EQ(UnknownDialogClasses(root), (std::vector<std::string>{"TFancyGrid", "TWebBrowser"}));
    EXPECT_TRUE(IsDialogClass("TAeroPngButton"));
    EXPECT_FALSE(IsDialogClass("TForm"));
}

}  // namespace
}  // namespace qv::forms
