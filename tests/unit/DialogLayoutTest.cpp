// Dialog files checked and laid out for the form runtime: the faults it refuses
// with a message naming the place, and what it decides for each control.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DialogLayout.h"
#include "FormText.h"

namespace qv::forms {
namespace {

FormObject Form(const std::string& body) {
    // The body is wrapped in a root object named Page, which is why every expected message starts
    // with Page.
    return ParseFormText("object Page: TPoolTemplate\n" + body + "end\n", "test");
}

// A Picture.Data value: the class name as a short string, then the data.
std::string PictureData(const std::string& className, const std::string& data, bool sized) {
    // The first byte holds the length of the class name; when sized, four bytes of the data length
    // follow, lowest byte first.
    std::string s(1, static_cast<char>(className.size()));
    s += className;
    if (sized)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
    return s + data;
}

std::string Hex(const std::string& bytes) {
    // Each byte becomes two upper-case hex digits, high nibble first, the form the {...} binary
    // values in these tests take.
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : bytes) {
        h.push_back(digits[c >> 4]);
        h.push_back(digits[c & 15]);
    }
    return h;
}

// A 1 x 1 bitmap file of 24 bits.
std::string TinyBitmap() {
    std::string bmp = "BM";
    // 58 = 14 bytes of file header ("BM", four size bytes and eight more) + 40 bytes of info
    // header + one 4-byte pixel row.
    const uint32_t size = 58;
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    bmp.append(8, '\0');
    // Pixel data starts at 54, right after the 14 + 40 header bytes.
    bmp[10] = 54;
    std::string info(40, '\0');
    info[0] = 40;
    info[4] = 1;
    info[8] = 1;
    info[12] = 1;
    info[14] = 24;
    return bmp + info + std::string("\xFF\x00\x00\x00", 4);
}

TEST(DialogLayout, RefusesFaultsWithTheirPlace) {
    const struct {
        const char* name;
        std::string body;
        const char* message;
    } cases[] = {
        {"unknown class", "object W: TFancyWidget\nend\n",
         "Page.W: unknown component class TFancyWidget"},
        {"integer given as a string", "object B: TButton\nLeft = 'ten'\nend\n",
         "Page.B: property Left must be an integer, not a string"},
        {"boolean given as an integer", "object B: TButton\nVisible = 1\nend\n",
         "Page.B: property Visible must be True or False, not an integer"},
        {"caption given as an identifier", "object L: TLabel\nCaption = Hello\nend\n",
         "Page.L: property Caption must be a string, not an identifier"},
        {"unknown colour", "object L: TLabel\nColor = clSomething\nend\n",
         "Page.L: property Color must be a colour"},
        {"items that are not strings", "object X: TListBox\nItems.Strings = (1 2)\nend\n",
         "Page.X: property Items.Strings must be a list of strings, not a list"},
        {"edit mask given as an integer", "object M: TMaskEdit\nEditMask = 0000\nend\n",
         "Page.M: property EditMask must be a string, not an integer"},
        {"form property", "Caption = 12\n", "Page: property Caption must be a string"},
        {"negative width", "object B: TButton\nWidth = -5\nend\n",
         "Page.B: Width -5 is out of range"},
        {"far outside", "object B: TButton\nLeft = 100000\nend\n",
         "Page.B: Left 100000 is out of range"},
        {"children of a button", "object B: TButton\nobject L: TLabel\nend\nend\n",
         "Page.L: a TButton cannot hold controls"},
        {"picture that is not an image",
         "object I: TImage\nPicture.Data = {" +
             Hex(PictureData("TBitmap", "not an image at all", true)) + "}\nend\n",
         "Page.I: the picture (TBitmap) is not an image of a known format"},
        {"truncated bitmap",
         "object I: TImage\nPicture.Data = {" +
             Hex(PictureData("TBitmap", TinyBitmap().substr(0, 56), true)) + "}\nend\n",
         "Page.I: the bitmap of the picture is truncated"},
        {"pixels per inch", "PixelsPerInch = 0\n", "Page: PixelsPerInch 0 is out of range"},
    };
    // A return without a throw counts as a failure.
    for (const auto& c : cases) {
        try {
            BuildDialogLayout(Form(c.body));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EFormError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(DialogLayout, RefusesAFormOfTenThousandControls) {
    FormObject root = Form("");
    // The children are added directly, without parsing form text.
    for (int i = 0; i < 10000; ++i) {
        FormObject label;
        label.className = "TLabel";
        label.name = "L" + std::to_string(i);
        root.children.push_back(label);
    }
    try {
        BuildDialogLayout(root);
        ADD_FAILURE() << "accepted";
    } catch (const EFormError& e) {
        EXPECT_STREQ(e.what(), "The dialog Page has more than 2000 controls");
    }
    // Cut to exactly kMaxDialogControls children the form passes, so the limit itself is allowed.
    root.children.resize(kMaxDialogControls);
    EXPECT_EQ(BuildDialogLayout(root).controls.size(), kMaxDialogControls);
}

TEST(DialogLayout, ControlsInDocumentOrderWithParentsFontsAndColours) {
    const DialogLayout layout = BuildDialogLayout(Form(R"(
Caption = '$TITLE$ Setup'
ClientWidth = 500
ClientHeight = 360
Color = clWhite
Font.Name = 'Tahoma'
Font.Height = -11
object Group: TGroupBox
  Left = 10
  Top = 20
  Width = 200
  Height = 100
  Caption = 'Folder'
  Font.Style = [fsBold]
  ParentFont = False
  TabOrder = 1
  object Edit: TEdit
    Left = 5
    Top = 15
    Width = 150
    Height = 21
    Text = 'C:\'
    TabOrder = 0
  end
end
object Ok: TButton
  Caption = 'OK'
  Default = True
  Font.Height = -16
  Color = clRed
end
object Own: TLabel
  Font.Color = clBlue
  ParentFont = True
end
)"));
    EXPECT_EQ(layout.caption, "$TITLE$ Setup");
    EXPECT_EQ(layout.clientWidth, 500);
    EXPECT_EQ(layout.color, (ColorSpec{false, 0xFFFFFF}));
    // Controls are flattened depth-first in document order, so the edit inside the group comes
    // right after it.
    ASSERT_EQ(layout.controls.size(), 4u);
    const ControlSpec& group = layout.controls[0];
    const ControlSpec& edit = layout.controls[1];
    const ControlSpec& ok = layout.controls[2];
    const ControlSpec& own = layout.controls[3];
    EXPECT_EQ(group.cls->windowClass, "Button");
    // parent is the index of the parent in controls, or -1 for a control placed on the form
    // itself.
    EXPECT_EQ(edit.parent, 0);
    EXPECT_EQ(ok.parent, -1);
    EXPECT_EQ(edit.id, 2);
    EXPECT_EQ(edit.caption, "C:\\");
    EXPECT_EQ(edit.tabOrder, 0);
    // The edit gets a tab stop and the group box does not.
    EXPECT_TRUE(edit.tabStop);
    EXPECT_FALSE(group.tabStop);
    // The group's own font (Tahoma, bold) passes to the edit; the button's stored
    // font properties make its own font; ParentFont = True wins over them.
    EXPECT_TRUE(group.font.bold);
    EXPECT_EQ(group.font.name, "Tahoma");
    EXPECT_TRUE(edit.font.bold);
    EXPECT_EQ(ok.font.height, -16);
    EXPECT_FALSE(ok.font.bold);
    EXPECT_EQ(own.font, layout.font);
    EXPECT_TRUE(ok.isDefault);
    EXPECT_EQ(ok.color, (ColorSpec{false, 0x0000FF}));
    // The group has no colour of its own, so the form's colour passes through it to the edit.
    EXPECT_EQ(edit.color, layout.color);  // inherited through the group
}

TEST(DialogLayout, PictureDataOfEachFormat) {
    const std::string bmp = TinyBitmap();
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    const std::string jpeg = "\xFF\xD8\xFF\xE0rest";
    const struct {
        std::string data;
        PictureFormat format;
        std::string bytes;
    } cases[] = {
        {PictureData("TBitmap", bmp, true), PictureFormat::Bitmap, bmp},
        {PictureData("TPngImage", png, false), PictureFormat::Png, png},
        {PictureData("TJPEGImage", jpeg, true), PictureFormat::Jpeg, jpeg},
        {PictureData("TGIFImage", "GIF89a...", false), PictureFormat::Gif, "GIF89a..."},
        {"", PictureFormat::None, ""},
        {PictureData("TBitmap", "", true), PictureFormat::None, ""},
    };
    for (const auto& c : cases) {
        const PictureSpec p = ParsePictureData(c.data);
        EXPECT_EQ(p.format, c.format) << Hex(c.data);
        EXPECT_EQ(p.bytes, c.bytes) << Hex(c.data);
    }
    // The first byte, 0x20, gives a 32-character name, but only four characters follow.
    EXPECT_THROW(ParsePictureData("\x20TBit"), EFormError);  // name longer than the data
}

FormValue Ident(const char* name) {
    // An identifier value is the form a bare word such as clRed takes in form text.
    FormValue v = FormValue::Of(ValueType::Ident);
    v.bytes = name;
    return v;
}

TEST(DialogLayout, Colours) {
    const struct {
        FormValue value;
        std::optional<ColorSpec> color;
    } cases[] = {
        {Ident("clBtnFace"), ColorSpec{true, 15}},
        {Ident("CLWINDOW"), ColorSpec{true, 5}},
        {FormValue::Integer(0x00FF00), ColorSpec{false, 0x00FF00}},
        {FormValue::Integer(-16777201), ColorSpec{true, 15}},  // $FF00000F
        {FormValue::Integer(0x80000005), ColorSpec{true, 5}},
        {FormValue::Integer(0x01000000), std::nullopt},
        {Ident("clNoSuchColour"), std::nullopt},
        {FormValue::Text("clRed"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColor(c.value), c.color) << c.value.bytes << c.value.integer;
}

TEST(DialogLayout, ExamplePagesLayOut) {
    for (const char* page :
         {"welcome", "license", "destination", "features", "progress", "finish", "maintenance"}) {
        // The stock pages are read from the directory named by the QV_STOCK_PAGES_DIR macro.
        std::ifstream in(std::string(QV_STOCK_PAGES_DIR) + "/" + page + ".txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Each page must lay out without throwing, be 500 wide and have exactly one default and
        // one cancel control.
        const DialogLayout layout = BuildDialogLayout(ParseFormText(text.str(), page));
        EXPECT_EQ(layout.clientWidth, 500) << page;
        int defaults = 0, cancels = 0;
        for (const ControlSpec& c : layout.controls) {
            defaults += c.isDefault;
            cancels += c.isCancel;
        }
        EXPECT_EQ(defaults, 1) << page;
        EXPECT_EQ(cancels, 1) << page;
    }
}

}  // namespace
}  // namespace qv::forms
