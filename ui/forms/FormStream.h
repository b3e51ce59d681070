// Dialog files: the binary form resource (a 16-bit resource header followed by a
// "TPF0" object stream) read into an object tree, and written back.
//
// The tree keeps every value with its stream type, so reading a stream and
// writing the tree again gives an equal tree. Floating-point values keep their
// raw bytes (an 80-bit extended value is not a C++ double everywhere).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::forms {

// Any fault in a dialog file or a text form: the message says what and where.
class EFormError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value type tags of the object stream.
enum class ValueType : uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6,
    Ident = 7,
    False = 8,
    True = 9,
    Binary = 10,
    Set = 11,
    LString = 12,
    Nil = 13,
    Collection = 14,
    Single = 15,
    Currency = 16,
    Date = 17,
    WString = 18,
    Int64 = 19,
    UTF8String = 20,
};

// Object flags of the prefix byte 0xF0 | flags.
enum : uint8_t { kFlagInherited = 1, kFlagChildPos = 2, kFlagInline = 4 };

struct CollectionItem;

struct FormValue {
    ValueType type = ValueType::Null;
    // Int8, Int16, Int32, Int64: the value; Currency: the value times 10000.
    int64_t integer = 0;
    // String, LString, UTF8String, Binary: the bytes. Ident: the identifier.
    // Extended, Single, Date: the raw little-endian bytes (10, 4 or 8).
    std::string bytes;
    std::u16string wide;                // WString
    std::vector<std::string> elements;  // Set
    std::vector<FormValue> list;        // List
    std::vector<CollectionItem> items;  // Collection

    bool operator==(const FormValue& other) const;

    static FormValue Integer(int64_t v);        // the smallest integer type that holds v
    static FormValue Text(std::string_view s);  // String, or LString when longer than 255
    static FormValue Of(ValueType type);
};

struct FormProperty {
    std::string name;  // may be a path: "Font.Name", "Items.Strings"
    FormValue value;
    bool operator==(const FormProperty&) const = default;
};

struct CollectionItem {
    std::optional<FormValue> order;  // an integer when present
    std::vector<FormProperty> properties;
    bool operator==(const CollectionItem&) const = default;
};

struct FormObject {
    uint8_t flags = 0;                  // kFlag*; kFlagChildPos is set exactly when childPos is
    std::optional<FormValue> childPos;  // an integer
    std::string className;
    std::string name;  // may be empty
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    bool operator==(const FormObject&) const = default;

    const FormProperty* FindProperty(std::string_view propertyName) const;  // ignoring case
};

// The resource header in front of the object stream.
struct FormResourceHeader {
    std::string name;         // zero-terminated in the file
    uint16_t flags = 0x1030;  // moveable, pure, discardable
};

struct DialogFile {
    FormResourceHeader header;
    FormObject root;
};

// Nesting of objects, lists and collections deeper than this is refused.
inline constexpr int kMaxFormNesting = 64;
// So is a form of more values and objects than this (a value in the tree takes far
// more memory than its few bytes in the stream).
inline constexpr size_t kMaxFormNodes = 250000;

// A whole dialog file: resource header (byte 0xFF, type 10, name, flags, size
// of the rest) and the object stream, which must fill exactly the declared size.
DialogFile ReadDialogFile(std::string_view bytes);
// A bare object stream starting with "TPF0"; nothing may follow the root object.
FormObject ReadObjectStream(std::string_view bytes);

std::string WriteObjectStream(const FormObject& root);
// Header name: the root's class name upper-cased, as the framework names form resources.
std::string WriteDialogFile(const FormObject& root);

// True when v fits the integer type t (Int8, Int16, Int32 or Int64).
bool FitsInteger(int64_t v, ValueType t);

// True for the identifiers that the tree may hold as names, identifiers and set
// elements: ASCII letters, digits and '_', not starting with a digit; with
// allowDots also dot-separated paths of such identifiers.
bool IsFormIdentifier(std::string_view s, bool allowDots);

}  // namespace qv::forms
