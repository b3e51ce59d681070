/*
 * Turns a parsed form tree into a DialogLayout. The root's properties give the window's size,
 * font, colour and border. LayoutBuilder then walks the children depth first, checking each one's
 * class, property types, bounds and the control count before it adds a ControlSpec. Fonts and
 * background colours flow down from parent to child unless an object sets its own. The typed
 * property readers fall back when a value is absent or of another type, and Picture.Data bytes are
 * unwrapped and sniffed for a known image format.
 */
#include "DialogLayout.h"

#include <algorithm>

#include "TextUtil.h"

namespace qv::forms {

namespace {

// The type a property must have where the runtime reads it.
enum class Expect { Integer, Boolean, Text, Ident, IntOrIdent, Color, Set, Binary, Strings };

// Pairs a property name, which may carry a dot as in Font.Height, with the value type that
// CheckProperties demands of it.
struct PropertyType {
    std::string_view name;
    Expect expect;
};

// Properties that the runtime reads; others are kept but not read. One a line:
// clang-format off
const PropertyType kPropertyTypes[] = {
    {"Left", Expect::Integer},
    {"Top", Expect::Integer},
    {"Width", Expect::Integer},
    {"Height", Expect::Integer},
    {"ClientWidth", Expect::Integer},
    {"ClientHeight", Expect::Integer},
    {"Tag", Expect::Integer},
    {"TabOrder", Expect::Integer},
    {"MaxLength", Expect::Integer},
    {"Min", Expect::Integer},
    {"Max", Expect::Integer},
    {"Position", Expect::IntOrIdent},
    {"Progress", Expect::Integer},
    {"MinValue", Expect::Integer},
    {"MaxValue", Expect::Integer},
    {"ItemIndex", Expect::Integer},
    {"PixelsPerInch", Expect::Integer},
    {"Font.Height", Expect::Integer},
    {"Font.Size", Expect::Integer},
    {"Font.Charset", Expect::IntOrIdent},
    {"Visible", Expect::Boolean},
    {"Enabled", Expect::Boolean},
    {"Default", Expect::Boolean},
    {"Cancel", Expect::Boolean},
    {"Checked", Expect::Boolean},
    {"WordWrap", Expect::Boolean},
    {"ReadOnly", Expect::Boolean},
    {"ParentFont", Expect::Boolean},
    {"ParentColor", Expect::Boolean},
    {"TabStop", Expect::Boolean},
    {"Stretch", Expect::Boolean},
    {"Center", Expect::Boolean},
    {"Proportional", Expect::Boolean},
    {"Smooth", Expect::Boolean},
    {"Sorted", Expect::Boolean},
    {"MultiSelect", Expect::Boolean},
    {"Transparent", Expect::Boolean},
    {"WantTabs", Expect::Boolean},
    {"Caption", Expect::Text},
    {"Text", Expect::Text},
    {"EditMask", Expect::Text},
    {"Hint", Expect::Text},
    {"Font.Name", Expect::Text},
    {"BorderStyle", Expect::Ident},
    {"Align", Expect::Ident},
    {"Shape", Expect::Ident},
    {"Style", Expect::Ident},
    {"Alignment", Expect::Ident},
    {"ScrollBars", Expect::Ident},
    {"BevelOuter", Expect::Ident},
    {"Orientation", Expect::Ident},
    {"Color", Expect::Color},
    {"Font.Color", Expect::Color},
    {"Brush.Color", Expect::Color},
    {"Pen.Color", Expect::Color},
    {"ForeColor", Expect::Color},
    {"BackColor", Expect::Color},
    {"Font.Style", Expect::Set},
    {"Picture.Data", Expect::Binary},
    {"Lines.Strings", Expect::Strings},
    {"Items.Strings", Expect::Strings},
};
// clang-format on

bool IsText(ValueType t) {
    return t == ValueType::String || t == ValueType::LString || t == ValueType::WString ||
           t == ValueType::UTF8String;
}

bool IsInteger(ValueType t) {
    return t == ValueType::Int8 || t == ValueType::Int16 || t == ValueType::Int32 ||
           t == ValueType::Int64;
}

// Names the stored type of a value for error messages. Null, Nil and any other unlisted tag fall
// through to "an empty value".
const char* TypeWord(ValueType t) {
    if (IsText(t)) return "a string";
    if (IsInteger(t)) return "an integer";
    switch (t) {
        case ValueType::Ident:
            return "an identifier";
        case ValueType::True:
        case ValueType::False:
            return "a boolean";
        case ValueType::List:
            return "a list";
        case ValueType::Set:
            return "a set";
        case ValueType::Binary:
            return "binary data";
        case ValueType::Collection:
            return "a collection";
        case ValueType::Extended:
        case ValueType::Single:
        case ValueType::Currency:
        case ValueType::Date:
            return "a floating-point number";
        default:
            return "an empty value";
    }
}

// True when v has the form that e demands. Color accepts exactly what ParseColor accepts, so an
// out-of-range integer or an unknown cl name fails here. A Strings list with no items passes,
// since all_of holds on an empty range.
bool Matches(Expect e, const FormValue& v) {
    switch (e) {
        case Expect::Integer:
            return IsInteger(v.type);
        case Expect::Boolean:
            return v.type == ValueType::True || v.type == ValueType::False;
        case Expect::Text:
            return IsText(v.type);
        case Expect::Ident:
            return v.type == ValueType::Ident;
        case Expect::IntOrIdent:
            return IsInteger(v.type) || v.type == ValueType::Ident;
        case Expect::Color:
            return ParseColor(v).has_value();
        case Expect::Set:
            return v.type == ValueType::Set;
        case Expect::Binary:
            return v.type == ValueType::Binary;
        case Expect::Strings:
            return v.type == ValueType::List &&
                   std::all_of(v.list.begin(), v.list.end(),
                               [](const FormValue& item) { return IsText(item.type); });
    }
    return false;
}

const char* ExpectWord(Expect e) {
    switch (e) {
        case Expect::Integer:
            return "an integer";
        case Expect::Boolean:
            return "True or False";
        case Expect::Text:
            return "a string";
        case Expect::Ident:
            return "an identifier";
        case Expect::IntOrIdent:
            return "an integer or an identifier";
        case Expect::Color:
            return "a colour (clName or an integer)";
        case Expect::Set:
            return "a set";
        case Expect::Binary:
            return "binary data";
        case Expect::Strings:
            return "a list of strings";
    }
    return "";
}

// Names an object in errors as form.component, using the class name when the component is unnamed,
// e.g. "Dialog1.TButton".
std::string Where(const std::string& formName, const FormObject& obj) {
    const std::string& name = obj.name.empty() ? obj.className : obj.name;
    return formName + "." + name;
}

// Each property is looked up in kPropertyTypes without regard to case, and only the first entry
// with that name is used. Properties missing from the table are never checked. Throws on the first
// mismatch, naming the expected type and the type found.
void CheckProperties(const FormObject& obj, const std::string& where) {
    for (const FormProperty& p : obj.properties) {
        for (const PropertyType& t : kPropertyTypes) {
            if (!SameTextAscii(t.name, p.name)) continue;
            if (!Matches(t.expect, p.value))
                throw EFormError(where + ": property " + p.name + " must be " +
                                 ExpectWord(t.expect) + ", not " + TypeWord(p.value.type));
            break;
        }
    }
}

// Reads an integer bound, falling back when it is absent or not an integer. It throws unless the
// value lies in -32767..32767 for a position, or in 0..32767 for a size (size true). Within that
// range the cast to int cannot lose bits.
int Coordinate(const FormObject& obj, std::string_view name, int64_t fallback,
               const std::string& where, bool size) {
    const int64_t v = IntProperty(obj, name, fallback);
    if (v > kMaxCoordinate || v < (size ? 0 : -kMaxCoordinate))
        throw EFormError(where + ": " + std::string(name) + " " + std::to_string(v) +
                         " is out of range");
    return static_cast<int>(v);
}

// True when any property name has the Font. prefix, in any case, followed by at least one more
// character; a bare "Font." does not count.
bool HasFontProperty(const FormObject& obj) {
    return std::any_of(obj.properties.begin(), obj.properties.end(), [](const FormProperty& p) {
        return p.name.size() > 5 && SameTextAscii(p.name.substr(0, 5), "Font.");
    });
}

// Starts from the inherited font and overrides only what obj sets. Font.Height wins over
// Font.Size. A size is given in points and becomes a negative pixel height: e.g. Size 8 at 96
// pixels per inch gives -8*96/72 = -10 after truncation.
FontSpec ReadFont(const FormObject& obj, FontSpec font, int pixelsPerInch) {
    font.name = TextProperty(obj, "Font.Name", font.name);
    if (obj.FindProperty("Font.Height")) {
        font.height = static_cast<int>(IntProperty(obj, "Font.Height", font.height));
    } else if (obj.FindProperty("Font.Size")) {
        font.height = static_cast<int>(-IntProperty(obj, "Font.Size", 8) * pixelsPerInch / 72);
    }
    if (const FormProperty* style = obj.FindProperty("Font.Style")) {
        // A Font.Style set replaces all four inherited style flags, so an empty set clears them.
        font.bold = font.italic = font.underline = font.strikeOut = false;
        for (const std::string& e : style->value.elements) {
            font.bold |= SameTextAscii(e, "fsBold");
            font.italic |= SameTextAscii(e, "fsItalic");
            font.underline |= SameTextAscii(e, "fsUnderline");
            font.strikeOut |= SameTextAscii(e, "fsStrikeOut");
        }
    }
    // CheckProperties has already required Font.Color to parse as a colour, so the optional holds
    // a value here.
    if (const FormProperty* c = obj.FindProperty("Font.Color")) font.color = *ParseColor(c->value);
    // An identifier charset passes the check but leaves the inherited value in place; only an
    // integer is taken.
    if (const FormProperty* cs = obj.FindProperty("Font.Charset"); cs && IsInteger(cs->value.type))
        font.charset = static_cast<int>(cs->value.integer);
    return font;
}

// Appends controls to layout.controls in depth-first preorder. A control's index therefore comes
// before those of all its descendants, and each parent index points at an entry already added.
struct LayoutBuilder {
    DialogLayout& layout;

    // parent is the index of the enclosing control, or -1 for the form. parentFont and parentColor
    // are what this object inherits when it sets none of its own.
    void Add(const FormObject& obj, int parent, const FontSpec& parentFont,
             const ColorSpec& parentColor) {
        const std::string where = Where(layout.name, obj);
        const ControlClass* cls = FindControlClass(obj.className);
        if (!cls)
            throw EFormError(where + ": unknown component class " + obj.className +
                             " (a dialog may use only the registered classes)");
        // The count is tested before this object is added, so at most kMaxDialogControls controls
        // are ever stored.
        if (layout.controls.size() >= kMaxDialogControls)
            throw EFormError("The dialog " + layout.name + " has more than " +
                             std::to_string(kMaxDialogControls) + " controls");
        CheckProperties(obj, where);
        // The parent's class must be a container; the error names the parent's class, not this
        // object's.
        if (parent >= 0 && !layout.controls[static_cast<size_t>(parent)].cls->container)
            throw EFormError(
                where + ": a " +
                std::string(layout.controls[static_cast<size_t>(parent)].cls->className) +
                " cannot hold controls");
        ControlSpec c;
        c.cls = cls;
        c.object = &obj;
        c.name = obj.name;
        c.parent = parent;
        // Ids run 1, 2, 3 … in order of addition, so id - 1 is the index this control gets from
        // the push_back below.
        c.id = static_cast<int>(layout.controls.size()) + 1;
        c.left = Coordinate(obj, "Left", 0, where, false);
        c.top = Coordinate(obj, "Top", 0, where, false);
        c.width = Coordinate(obj, "Width", 0, where, true);
        c.height = Coordinate(obj, "Height", 0, where, true);
        // Text is read only when no Caption property exists; Lines.Strings likewise takes
        // precedence over Items.Strings.
        c.caption = obj.FindProperty("Caption") ? TextProperty(obj, "Caption", "")
                                                : TextProperty(obj, "Text", "");
        c.lines = obj.FindProperty("Lines.Strings") ? StringsProperty(obj, "Lines.Strings")
                                                    : StringsProperty(obj, "Items.Strings");
        c.tag = IntProperty(obj, "Tag", 0);
        c.hint = TextProperty(obj, "Hint", "");
        c.tabOrder = IntProperty(obj, "TabOrder", -1);
        // Without a TabStop property, the class's own default applies.
        c.tabStop = BoolProperty(obj, "TabStop", cls->tabStop);
        c.visible = BoolProperty(obj, "Visible", true);
        c.enabled = BoolProperty(obj, "Enabled", true);
        c.isDefault = BoolProperty(obj, "Default", false);
        c.isCancel = BoolProperty(obj, "Cancel", false);
        c.checked = BoolProperty(obj, "Checked", false);
        // A stored ParentFont decides. When it is absent, the control keeps its own font only if
        // it sets some Font.* property.
        const bool ownFont = !BoolProperty(obj, "ParentFont", !HasFontProperty(obj));
        c.font = ownFont ? ReadFont(obj, parentFont, layout.pixelsPerInch) : parentFont;
        const FormProperty* color = obj.FindProperty("Color");
        // A stored Color is used unless ParentColor is True. Without a Color, the parent's
        // background is inherited even when ParentColor is False.
        const bool ownColor = color && !BoolProperty(obj, "ParentColor", false);
        c.color = ownColor ? *ParseColor(color->value) : parentColor;
        if (const FormProperty* pic = obj.FindProperty("Picture.Data")) {
            // Picture errors are rethrown with this object's location in front.
            try {
                c.picture = ParsePictureData(pic->value.bytes);
            } catch (const EFormError& e) {
                throw EFormError(where + ": " + e.what());
            }
        }
        layout.controls.push_back(c);
        // Children inherit this control's resolved font and background, whether it set them itself
        // or inherited them.
        const int self = c.id - 1;
        const FontSpec font = c.font;
        const ColorSpec background = c.color;
        for (const FormObject& child : obj.children) Add(child, self, font, background);
    }
};

// Reads four bytes starting at at as a little-endian unsigned value; both calls here keep at + 4
// within s.
uint32_t ReadU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Recognises the image by its leading signature bytes alone. A bitmap needs at least 54 bytes,
// which also keeps the read at offset 2 in range; an icon needs more than six.
PictureFormat Sniff(std::string_view b) {
    if (StartsWith(b, "BM") && b.size() >= 54) return PictureFormat::Bitmap;
    if (StartsWith(b, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
    if (StartsWith(b, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    if (StartsWith(b, std::string_view("\0\0\1\0", 4)) && b.size() > 6) return PictureFormat::Icon;
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return PictureFormat::Gif;
    return PictureFormat::None;
}

}  // namespace

// Every type other than WString comes back as its stored bytes unchanged. Only WString is
// narrowed, and each unit above 255 becomes '?'.
std::string ValueText(const FormValue& value) {
    if (value.type != ValueType::WString) return value.bytes;
    std::string s;
    for (char16_t u : value.wide) s.push_back(u < 256 ? static_cast<char>(u) : '?');
    return s;
}

// A non-integer value yields fallback, just as a missing property does.
int64_t IntProperty(const FormObject& obj, std::string_view name, int64_t fallback) {
    const FormProperty* p = obj.FindProperty(name);
    return p && IsInteger(p->value.type) ? p->value.integer : fallback;
}

bool BoolProperty(const FormObject& obj, std::string_view name, bool fallback) {
    const FormProperty* p = obj.FindProperty(name);
    if (!p) return fallback;
    if (p->value.type == ValueType::True) return true;
    if (p->value.type == ValueType::False) return false;
    return fallback;
}

std::string TextProperty(const FormObject& obj, std::string_view name, std::string_view fallback) {
    const FormProperty* p = obj.FindProperty(name);
    return p && IsText(p->value.type) ? ValueText(p->value) : std::string(fallback);
}

std::string IdentProperty(const FormObject& obj, std::string_view name, std::string_view fallback) {
    const FormProperty* p = obj.FindProperty(name);
    return p && p->value.type == ValueType::Ident ? p->value.bytes : std::string(fallback);
}

// Each list item is narrowed with ValueText; an absent property gives an empty vector.
std::vector<std::string> StringsProperty(const FormObject& obj, std::string_view name) {
    std::vector<std::string> lines;
    if (const FormProperty* p = obj.FindProperty(name))
        for (const FormValue& item : p->value.list) lines.push_back(ValueText(item));
    return lines;
}

// Integers with 0xFF or 0x80 in the top byte are system colours, whose index is the low byte: e.g.
// -16777201 casts to 0xFF00000F, giving system index 15. Any other integer must fit in 24 bits as
// an RGB value, so other negative integers fail.
std::optional<ColorSpec> ParseColor(const FormValue& value) {
    if (IsInteger(value.type)) {
        const uint32_t v = static_cast<uint32_t>(value.integer);
        // System colours are stored as 0xFF000000 (or the older 0x80000000) plus the index.
        if ((v & 0xFF000000u) == 0xFF000000u || (v & 0xFF000000u) == 0x80000000u)
            return ColorSpec{true, v & 0xFFu};
        if (v > 0xFFFFFFu) return std::nullopt;
        return ColorSpec{false, v};
    }
    // Identifiers are looked up in the table without regard to case; unknown names and every other
    // type give nullopt.
    if (value.type != ValueType::Ident) return std::nullopt;
    static const struct {
        std::string_view name;
        ColorSpec color;
    } kNamed[] = {
        {"clBlack", {false, 0x000000}},  {"clMaroon", {false, 0x000080}},
        {"clGreen", {false, 0x008000}},  {"clOlive", {false, 0x008080}},
        {"clNavy", {false, 0x800000}},   {"clPurple", {false, 0x800080}},
        {"clTeal", {false, 0x808000}},   {"clGray", {false, 0x808080}},
        {"clSilver", {false, 0xC0C0C0}}, {"clRed", {false, 0x0000FF}},
        {"clLime", {false, 0x00FF00}},   {"clYellow", {false, 0x00FFFF}},
        {"clBlue", {false, 0xFF0000}},   {"clFuchsia", {false, 0xFF00FF}},
        {"clAqua", {false, 0xFFFF00}},   {"clWhite", {false, 0xFFFFFF}},
        {"clScrollBar", {true, 0}},      {"clBackground", {true, 1}},
        {"clActiveCaption", {true, 2}},  {"clInactiveCaption", {true, 3}},
        {"clMenu", {true, 4}},           {"clWindow", {true, 5}},
        {"clWindowFrame", {true, 6}},    {"clMenuText", {true, 7}},
        {"clWindowText", {true, 8}},     {"clCaptionText", {true, 9}},
        {"clActiveBorder", {true, 10}},  {"clInactiveBorder", {true, 11}},
        {"clAppWorkSpace", {true, 12}},  {"clHighlight", {true, 13}},
        {"clHighlightText", {true, 14}}, {"clBtnFace", {true, 15}},
        {"clBtnShadow", {true, 16}},     {"clGrayText", {true, 17}},
        {"clBtnText", {true, 18}},       {"clInactiveCaptionText", {true, 19}},
        {"clBtnHighlight", {true, 20}},  {"cl3DDkShadow", {true, 21}},
        {"cl3DLight", {true, 22}},       {"clInfoText", {true, 23}},
        {"clInfoBk", {true, 24}},
    };
    for (const auto& n : kNamed)
        if (SameTextAscii(n.name, value.bytes)) return n.color;
    return std::nullopt;
}

// The data is a length-prefixed class name followed by that class's bytes. Empty data, or nothing
// left after the name and the optional size field, yields a PictureSpec of format None rather than
// an error.
PictureSpec ParsePictureData(std::string_view data) {
    PictureSpec pic;
    if (data.empty()) return pic;
    const size_t nameLength = static_cast<uint8_t>(data[0]);
    // Example: a first byte of 7 needs at least 8 bytes in all.
    if (nameLength + 1 > data.size()) throw EFormError("the picture data is truncated");
    const std::string className(data.substr(1, nameLength));
    std::string_view rest = data.substr(1 + nameLength);
    // Bitmaps, JPEG images and icons store their size first; PNG and GIF do not.
    if (rest.size() >= 4 && ReadU32(rest, 0) == rest.size() - 4) rest.remove_prefix(4);
    if (rest.empty()) return pic;
    pic.format = Sniff(rest);
    if (pic.format == PictureFormat::None)
        throw EFormError("the picture (" + className +
                         ") is not an image of a known format (bitmap, PNG, JPEG, GIF or icon)");
    // The 32-bit value at offset 2 is compared with the bytes present; a larger value is refused.
    if (pic.format == PictureFormat::Bitmap && ReadU32(rest, 2) > rest.size())
        throw EFormError("the bitmap of the picture is truncated");
    pic.bytes.assign(rest);
    return pic;
}

// Moves the tree into a shared_ptr before any ControlSpec stores a pointer into it, so those
// object pointers stay valid as long as layout.root lives. PixelsPerInch is fixed before any font
// is read, because the Font.Size conversion depends on it.
DialogLayout BuildDialogLayout(FormObject rootObject) {
    DialogLayout layout;
    auto root = std::make_shared<const FormObject>(std::move(rootObject));
    layout.root = root;
    layout.name = root->name.empty() ? root->className : root->name;
    CheckProperties(*root, layout.name);
    layout.pixelsPerInch = static_cast<int>(IntProperty(*root, "PixelsPerInch", 96));
    if (layout.pixelsPerInch < 24 || layout.pixelsPerInch > 960)
        throw EFormError(layout.name + ": PixelsPerInch " + std::to_string(layout.pixelsPerInch) +
                         " is out of range");
    layout.caption = TextProperty(*root, "Caption", "PoolTemplate");
    layout.left = Coordinate(*root, "Left", 0, layout.name, false);
    layout.top = Coordinate(*root, "Top", 0, layout.name, false);
    // ClientWidth wins. Without it, Width is used, and without either the default of 462 stays;
    // height follows the same pattern.
    layout.clientWidth = Coordinate(
        *root, "ClientWidth", IntProperty(*root, "Width", layout.clientWidth), layout.name, true);
    layout.clientHeight =
        Coordinate(*root, "ClientHeight", IntProperty(*root, "Height", layout.clientHeight),
                   layout.name, true);
    layout.borderStyle = IdentProperty(*root, "BorderStyle", layout.borderStyle);
    layout.font = ReadFont(*root, layout.font, layout.pixelsPerInch);
    // CheckProperties has already accepted this Color, so ParseColor yields a value. Without a
    // Color, the form keeps its default system colour 15.
    if (const FormProperty* c = root->FindProperty("Color")) layout.color = *ParseColor(c->value);
    LayoutBuilder builder{layout};
    // Top-level controls get parent -1 and inherit the form's font and colour.
    for (const FormObject& child : root->children)
        builder.Add(child, -1, layout.font, layout.color);
    return layout;
}

}  // namespace qv::forms
