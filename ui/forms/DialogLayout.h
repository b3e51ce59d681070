// A dialog file checked and laid out for the form runtime: every control with its
// class entry, bounds, texts, font, colour and picture, in document order.
// Everything a window needs is decided here, without Windows headers, so the
// checks run (and are tested) on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ControlTable.h"
#include "FormStream.h"

namespace qv::forms {

// A form holds at most this many controls: Windows gives a process 10,000 window
// handles in all, and every preloaded dialog keeps its windows for the run.
inline constexpr size_t kMaxDialogControls = 2000;
// Bounds beyond this are refused (window coordinates are 16-bit in places).
inline constexpr int64_t kMaxCoordinate = 32767;

// A colour: an RGB value (0x00BBGGRR) or a system colour index.
struct ColorSpec {
    bool system = false;
    uint32_t value = 0;
    bool operator==(const ColorSpec&) const = default;
};

struct FontSpec {
    std::string name = "MS Sans Serif";
    int height = -11;  // pixels at the form's PixelsPerInch; negative: character height
    bool bold = false, italic = false, underline = false, strikeOut = false;
    ColorSpec color{true, 8};  // clWindowText
    int charset = 1;           // DEFAULT_CHARSET
    bool operator==(const FontSpec&) const = default;
};

enum class PictureFormat { None, Bitmap, Png, Jpeg, Icon, Gif };

// The image of a Picture.Data property: its format and the bytes of the image file.
struct PictureSpec {
    PictureFormat format = PictureFormat::None;
    std::string bytes;
};

struct ControlSpec {
    const ControlClass* cls = nullptr;
    const FormObject* object = nullptr;  // the object in the layout's tree
    std::string name;
    int parent = -1;  // index of the parent control; -1: the form itself
    int id = 0;       // control identifier: 1 + index, in document order
    int left = 0, top = 0, width = 0, height = 0;  // in the parent's client area, designed pixels
    std::string caption;                           // Caption, else Text
    std::vector<std::string> lines;                // Lines.Strings or Items.Strings
    int64_t tag = 0;
    std::string hint;
    int64_t tabOrder = -1;  // -1: none stored
    bool tabStop = false, visible = true, enabled = true;
    bool isDefault = false, isCancel = false, checked = false;
    FontSpec font;
    ColorSpec color;  // the background
    PictureSpec picture;
};

struct DialogLayout {
    std::shared_ptr<const FormObject> root;
    std::string name;     // the root's component name
    std::string caption;  // the form's Caption
    int clientWidth = 462, clientHeight = 181;
    int left = 0, top = 0;
    int pixelsPerInch = 96;
    std::string borderStyle = "bsDialog";
    FontSpec font;
    ColorSpec color{true, 15};  // clBtnFace
    std::vector<ControlSpec> controls;
};

// Checks the tree (known classes, property types, control count, bounds, pictures)
// and lays it out. Throws EFormError naming the object and property at fault.
DialogLayout BuildDialogLayout(FormObject root);

// The image inside a Picture.Data value: a short class name ("TBitmap",
// "TPngImage", "TJPEGImage", "TIcon", "TGIFImage", ...) and that class's data.
// Throws EFormError when the bytes are not an image of a known format.
PictureSpec ParsePictureData(std::string_view data);

// A colour value: an identifier (clBtnFace, clRed, ...) or an integer.
std::optional<ColorSpec> ParseColor(const FormValue& value);

// Typed reads of a property (the layout has checked the types); the default
// when the property is absent.
int64_t IntProperty(const FormObject& obj, std::string_view name, int64_t fallback);
bool BoolProperty(const FormObject& obj, std::string_view name, bool fallback);
std::string TextProperty(const FormObject& obj, std::string_view name, std::string_view fallback);
std::string IdentProperty(const FormObject& obj, std::string_view name, std::string_view fallback);
std::vector<std::string> StringsProperty(const FormObject& obj, std::string_view name);

// A string value of any string type as 8-bit text (WString units above 255 become '?').
std::string ValueText(const FormValue& value);

}  // namespace qv::forms
