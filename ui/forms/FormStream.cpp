/*
 * Reads and writes the binary form stream: a signature followed by one root object. Each object is
 * an optional flags byte, the class and component names, a zero-terminated property list and
 * zero-terminated children. StreamReader parses front to back, checks bounds on every read, limits
 * nesting and node count, and fails with the byte offset. StreamWriter emits the same layout and
 * refuses trees the reader would reject or misread. ReadDialogFile and WriteDialogFile wrap the
 * stream in a resource header whose size field must match the stream's length.
 */
#include "FormStream.h"

#include <limits>

#include "TextUtil.h"

namespace qv::forms {

namespace {

constexpr std::string_view kSignature = "TPF0";
constexpr uint8_t kResourceMarker = 0xFF;
constexpr uint16_t kResourceTypeRcData = 10;
constexpr uint8_t kFlagsPrefix = 0xF0;
// These are the flag bits the reader accepts and the writer emits; any other low-nibble bit fails
// in both directions.
constexpr uint8_t kKnownFlags = kFlagInherited | kFlagChildPos | kFlagInline;

// Byte widths of the raw floating-point payloads, which are kept undecoded in FormValue::bytes; 0
// for every other type.
size_t RawFloatSize(ValueType type) {
    switch (type) {
        case ValueType::Extended:
            return 10;
        case ValueType::Single:
            return 4;
        case ValueType::Date:
            return 8;
        default:
            return 0;
    }
}

// Only these three widths may mark a child position or a collection item order; Int64 is not
// accepted there.
bool IsStreamInteger(ValueType t) {
    return t == ValueType::Int8 || t == ValueType::Int16 || t == ValueType::Int32;
}

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// Reads the stream front to back; every read checks the bytes that are left.
class StreamReader {
  public:
    explicit StreamReader(std::string_view data) : data_(data) {}

    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ == data_.size(); }

    // The offset reported is pos_ at the moment of failure. Callers that have already consumed a
    // bad token rewind first, so the offset points at the token's start.
    [[noreturn]] void Fail(std::string_view what) const {
        std::string message = "Invalid stream format: ";
        message.append(what).append(" at offset ").append(std::to_string(pos_));
        throw EFormError(message);
    }

    // Near the end of the data, substr returns a shorter view, so a partial match compares false
    // instead of reading past the end.
    bool Follows(std::string_view s) const { return data_.substr(pos_, s.size()) == s; }

    uint8_t PeekByte() {
        if (AtEnd()) Fail("unexpected end of data");
        return uint8_t(data_[pos_]);
    }

    // The test is written as n > remaining so that no pos_ + n sum can overflow.
    std::string_view Take(size_t n) {
        if (n > data_.size() - pos_) Fail("unexpected end of data");
        std::string_view out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }

    // Little-endian: the last byte taken is the most significant, e.g. bytes 0x34 0x12 give
    // 0x1234.
    uint64_t Unsigned(size_t n) {
        std::string_view b = Take(n);
        uint64_t v = 0;
        for (size_t i = n; i-- > 0;) v = (v << 8) | uint8_t(b[i]);
        return v;
    }

    uint8_t Byte() { return uint8_t(Unsigned(1)); }

    // A 32-bit length that the rest of the data must hold unitSize times.
    size_t Length(size_t unitSize) {
        // The count is stored signed. The product is formed in 64 bits, so a count near 2^31 with
        // a unit of 2 cannot wrap before it is compared with the remaining bytes.
        int32_t n = int32_t(uint32_t(Unsigned(4)));
        if (n < 0) Fail("negative length");
        if (uint64_t(n) * unitSize > data_.size() - pos_) Fail("length beyond the end of data");
        return size_t(n);
    }

    std::string ShortString() {
        uint8_t n = Byte();
        return std::string(Take(n));
    }

    // allowDots admits dotted names such as Font.Name.
    std::string Identifier(std::string_view what, bool allowDots) {
        size_t at = pos_;
        std::string s = ShortString();
        if (!IsFormIdentifier(s, allowDots)) {
            pos_ = at;
            Fail(std::string("invalid ").append(what));
        }
        return s;
    }

    // A flags byte is recognised by 0xF0 in its high nibble. A class name's length byte can only
    // look like that at 240 bytes or more, which is the case StreamWriter::Object guards against.
    // When flags are present, the child position is itself a value and must be a stream integer.
    FormObject Object(int depth) {
        Enter(depth);
        CountNode();
        FormObject obj;
        if ((PeekByte() & 0xF0) == kFlagsPrefix) {
            obj.flags = Byte() & 0x0F;
            if (obj.flags & ~kKnownFlags) Fail("unknown object flags");
            if (obj.flags & kFlagChildPos) {
                obj.childPos = Value(depth);
                if (!IsStreamInteger(obj.childPos->type)) Fail("child position is not an integer");
            }
        }
        obj.className = Identifier("class name", false);
        size_t at = pos_;
        obj.name = ShortString();
        // An empty component name is allowed; a non-empty one must be an identifier without dots.
        if (!obj.name.empty() && !IsFormIdentifier(obj.name, false)) {
            pos_ = at;
            Fail("invalid component name");
        }
        obj.properties = Properties(depth);
        while (PeekByte() != 0) obj.children.push_back(Object(depth + 1));
        // Skips the zero that ends the children.
        ++pos_;
        return obj;
    }

  private:
    // Lists and collections also call Enter with depth + 1, so value nesting and object nesting
    // share the kMaxFormNesting limit.
    void Enter(int depth) {
        if (depth >= kMaxFormNesting) Fail("nesting too deep");
    }

    // One counter covers objects, values, set elements and collection items across the whole
    // stream.
    void CountNode() {
        if (++nodes_ > kMaxFormNodes) Fail("too many values");
    }

    std::vector<FormProperty> Properties(int depth) {
        std::vector<FormProperty> props;
        while (PeekByte() != 0) {
            FormProperty p;
            p.name = Identifier("property name", true);
            p.value = Value(depth);
            props.push_back(std::move(p));
        }
        ++pos_;
        return props;
    }

    // Reads one tag byte, then its payload. Int64 and Currency both keep their 8 bytes as a signed
    // integer. Smaller integers are sign-extended from their own width, e.g. an Int8 byte 0xFF
    // reads as -1.
    FormValue Value(int depth) {
        CountNode();
        size_t at = pos_;
        FormValue v;
        v.type = ValueType(Byte());
        switch (v.type) {
            case ValueType::Null:
            case ValueType::False:
            case ValueType::True:
            case ValueType::Nil:
                break;
            case ValueType::Int8:
                v.integer = int8_t(Unsigned(1));
                break;
            case ValueType::Int16:
                v.integer = int16_t(Unsigned(2));
                break;
            case ValueType::Int32:
                v.integer = int32_t(Unsigned(4));
                break;
            case ValueType::Int64:
            case ValueType::Currency:
                v.integer = int64_t(Unsigned(8));
                break;
            case ValueType::Extended:
            case ValueType::Single:
            case ValueType::Date:
                v.bytes = Take(RawFloatSize(v.type));
                break;
            case ValueType::String:
                v.bytes = ShortString();
                break;
            case ValueType::LString:
            case ValueType::UTF8String:
            case ValueType::Binary:
                v.bytes = Take(Length(1));
                break;
            case ValueType::WString: {
                size_t n = Length(2);
                v.wide.resize(n);
                for (size_t i = 0; i < n; ++i) v.wide[i] = char16_t(Unsigned(2));
                break;
            }
            case ValueType::Ident:
                v.bytes = Identifier("identifier", true);
                break;
            case ValueType::Set:
                while (PeekByte() != 0) {
                    CountNode();
                    v.elements.push_back(Identifier("set element", false));
                }
                ++pos_;
                break;
            case ValueType::List:
                Enter(depth + 1);
                while (PeekByte() != 0) v.list.push_back(Value(depth + 1));
                ++pos_;
                break;
            case ValueType::Collection:
                Enter(depth + 1);
                while (PeekByte() != 0) v.items.push_back(Item(depth + 1));
                ++pos_;
                break;
            default:
                // Rewinds to the tag so the error offset points at it.
                pos_ = at;
                Fail("unknown value type " + std::to_string(int(v.type)));
        }
        return v;
    }

    // An item may begin with an integer order value. After it the List tag is required, and the
    // item's properties run up to a zero byte.
    CollectionItem Item(int depth) {
        CountNode();
        CollectionItem item;
        if (IsStreamInteger(ValueType(PeekByte()))) item.order = Value(depth);
        if (Byte() != uint8_t(ValueType::List)) {
            // Steps back over the wrong tag so the reported offset is the tag's own.
            --pos_;
            Fail("collection item does not start with a list");
        }
        item.properties = Properties(depth);
        return item;
    }

    std::string_view data_;
    size_t pos_ = 0;
    size_t nodes_ = 0;
};

// Builds the stream in out_: each method appends to it, and Take hands the result over.
class StreamWriter {
  public:
    // Writes the low n bytes of v, least significant first, matching StreamReader::Unsigned.
    void Unsigned(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out_.push_back(char(uint8_t(v >> (8 * i))));
    }
    void Byte(uint8_t b) { out_.push_back(char(b)); }
    void Tag(ValueType t) { Byte(uint8_t(t)); }

    void ShortString(std::string_view s, std::string_view what) {
        if (s.size() > 255) Fail(std::string(what).append(" longer than 255 bytes"));
        Byte(uint8_t(s.size()));
        out_.append(s);
    }

    // Lengths above INT32_MAX are refused because the reader treats the field as signed and fails
    // on negative counts.
    void Length(size_t n) {
        if (n > size_t(std::numeric_limits<int32_t>::max())) Fail("value too long");
        Unsigned(n, 4);
    }

    void Object(const FormObject& obj) {
        if (!IsFormIdentifier(obj.className, false))
            Fail("invalid class name '" + obj.className + "'");
        if (!obj.name.empty() && !IsFormIdentifier(obj.name, false))
            Fail("invalid component name '" + obj.name + "'");
        // kFlagChildPos must be set exactly when a child position is present, since the reader
        // decides from the flag alone whether to read one.
        if ((obj.flags & ~kKnownFlags) ||
            bool(obj.flags & kFlagChildPos) != obj.childPos.has_value())
            Fail("inconsistent flags of '" + obj.name + "'");
        // A class name of 240 bytes or more would start like the flags prefix.
        if (obj.flags != 0 || obj.className.size() >= kFlagsPrefix) Byte(kFlagsPrefix | obj.flags);
        if (obj.childPos) {
            if (!IsStreamInteger(obj.childPos->type)) Fail("child position is not an integer");
            Value(*obj.childPos);
        }
        ShortString(obj.className, "class name");
        ShortString(obj.name, "component name");
        Properties(obj.properties);
        for (const FormObject& child : obj.children) Object(child);
        Byte(0);
    }

    std::string Take() { return std::move(out_); }

  private:
    [[noreturn]] static void Fail(const std::string& what) {
        throw EFormError("Cannot write form: " + what);
    }

    void Properties(const std::vector<FormProperty>& props) {
        for (const FormProperty& p : props) {
            if (!IsFormIdentifier(p.name, true)) Fail("invalid property name '" + p.name + "'");
            ShortString(p.name, "property name");
            Value(p.value);
        }
        Byte(0);
    }

    // The tag comes first, then the payload in the layout the reader expects. Currency, like
    // Int64, writes 8 bytes of its integer with no range check.
    void Value(const FormValue& v) {
        Tag(v.type);
        switch (v.type) {
            case ValueType::Null:
            case ValueType::False:
            case ValueType::True:
            case ValueType::Nil:
                break;
            case ValueType::Int8:
                Integer(v.integer, v.type, 1);
                break;
            case ValueType::Int16:
                Integer(v.integer, v.type, 2);
                break;
            case ValueType::Int32:
                Integer(v.integer, v.type, 4);
                break;
            case ValueType::Int64:
            case ValueType::Currency:
                Unsigned(uint64_t(v.integer), 8);
                break;
            case ValueType::Extended:
            case ValueType::Single:
            case ValueType::Date:
                // Raw float bytes must have exactly the width the reader will take.
                if (v.bytes.size() != RawFloatSize(v.type))
                    Fail("floating-point value of wrong size");
                out_.append(v.bytes);
                break;
            case ValueType::String:
                ShortString(v.bytes, "short string");
                break;
            case ValueType::LString:
            case ValueType::UTF8String:
            case ValueType::Binary:
                Length(v.bytes.size());
                out_.append(v.bytes);
                break;
            case ValueType::WString:
                Length(v.wide.size());
                for (char16_t c : v.wide) Unsigned(c, 2);
                break;
            case ValueType::Ident:
                if (!IsFormIdentifier(v.bytes, true)) Fail("invalid identifier '" + v.bytes + "'");
                ShortString(v.bytes, "identifier");
                break;
            case ValueType::Set:
                for (const std::string& e : v.elements) {
                    if (!IsFormIdentifier(e, false)) Fail("invalid set element '" + e + "'");
                    ShortString(e, "set element");
                }
                Byte(0);
                break;
            case ValueType::List:
                for (const FormValue& e : v.list) {
                    // A null value would end the list early.
                    if (e.type == ValueType::Null) Fail("Null inside a list");
                    Value(e);
                }
                Byte(0);
                break;
            case ValueType::Collection:
                // Each item writes its optional order, then a List tag, then its zero-terminated
                // properties; one zero byte after the last item ends the collection.
                for (const CollectionItem& item : v.items) {
                    if (item.order) {
                        if (!IsStreamInteger(item.order->type))
                            Fail("item order is not an integer");
                        Value(*item.order);
                    }
                    Tag(ValueType::List);
                    Properties(item.properties);
                }
                Byte(0);
                break;
            default:
                Fail("unknown value type " + std::to_string(int(v.type)));
        }
    }

    // Refuses values the reader could not reproduce, e.g. 200 tagged Int8 would read back as -56.
    void Integer(int64_t v, ValueType t, size_t n) {
        if (!FitsInteger(v, t)) Fail("integer " + std::to_string(v) + " does not fit its type");
        Unsigned(uint64_t(v), n);
    }

    std::string out_;
};

// Bytes left after the root are an error, so a stream holds exactly one object.
FormObject ReadRoot(StreamReader& r) {
    if (!r.Follows(kSignature)) r.Fail("no TPF0 signature");
    r.Take(kSignature.size());
    FormObject root = r.Object(0);
    if (!r.AtEnd()) r.Fail("data after the root object");
    return root;
}

}  // namespace

bool FormValue::operator==(const FormValue& o) const {
    return type == o.type && integer == o.integer && bytes == o.bytes && wide == o.wide &&
           elements == o.elements && list == o.list && items == o.items;
}

// Picks the narrowest integer type that holds v, because the loop keeps the last type that fits.
// For example, 300 fits Int32 and Int16 but not Int8, so it becomes Int16.
FormValue FormValue::Integer(int64_t v) {
    FormValue out;
    out.integer = v;
    out.type = ValueType::Int64;
    for (ValueType t : {ValueType::Int32, ValueType::Int16, ValueType::Int8})
        if (FitsInteger(v, t)) out.type = t;
    return out;
}

// Tests the two's-complement range of the tag's width, e.g. Int8 holds -128..127. Any tag that is
// not an integer type, Currency included, fits nothing.
bool FitsInteger(int64_t v, ValueType t) {
    int bits = t == ValueType::Int8    ? 8
               : t == ValueType::Int16 ? 16
               : t == ValueType::Int32 ? 32
               : t == ValueType::Int64 ? 64
                                       : 0;
    if (bits == 64) return true;
    return bits > 0 && v >= -(int64_t(1) << (bits - 1)) && v < (int64_t(1) << (bits - 1));
}

// A short string holds at most 255 bytes, so longer text is tagged LString.
FormValue FormValue::Text(std::string_view s) {
    FormValue out;
    out.type = s.size() > 255 ? ValueType::LString : ValueType::String;
    out.bytes = s;
    return out;
}

FormValue FormValue::Of(ValueType type) {
    FormValue out;
    out.type = type;
    return out;
}

// Returns the first property whose name matches without regard to case; later duplicates are never
// returned.
const FormProperty* FormObject::FindProperty(std::string_view propertyName) const {
    for (const FormProperty& p : properties)
        if (SameTextAscii(p.name, propertyName)) return &p;
    return nullptr;
}

// Each dot-separated part must start with a letter or underscore. Empty input fails, as does a
// leading, trailing or doubled dot, or any dot when allowDots is false.
bool IsFormIdentifier(std::string_view s, bool allowDots) {
    bool partStart = true;
    for (char c : s) {
        if (partStart) {
            if (!IsIdentStart(c)) return false;
            partStart = false;
        } else if (c == '.' && allowDots) {
            partStart = true;
        } else if (!IsIdentChar(c)) {
            return false;
        }
    }
    return !partStart;
}

FormObject ReadObjectStream(std::string_view bytes) {
    StreamReader r(bytes);
    return ReadRoot(r);
}

// Parses the resource header: the marker byte, type 10 as two bytes, a zero-terminated name, two
// bytes of flags and a four-byte size that must equal the bytes left.
DialogFile ReadDialogFile(std::string_view bytes) {
    StreamReader r(bytes);
    if (r.Byte() != kResourceMarker) r.Fail("resource header does not start with 0xFF");
    if (r.Unsigned(2) != kResourceTypeRcData) r.Fail("resource type is not 10");
    DialogFile file;
    while (r.PeekByte() != 0) file.header.name.push_back(char(r.Byte()));
    // Skips the name's terminating zero.
    r.Byte();
    file.header.flags = uint16_t(r.Unsigned(2));
    uint32_t size = uint32_t(r.Unsigned(4));
    if (size != r.Remaining()) r.Fail("resource size does not match the data");
    file.root = ReadRoot(r);
    return file;
}

std::string WriteObjectStream(const FormObject& root) {
    StreamWriter w;
    for (char c : kSignature) w.Byte(uint8_t(c));
    w.Object(root);
    return w.Take();
}

// Builds the stream first so its length can go into the header. The resource name is the root's
// class name in upper case, and the flags are those of a default FormResourceHeader.
std::string WriteDialogFile(const FormObject& root) {
    std::string stream = WriteObjectStream(root);
    StreamWriter w;
    w.Byte(kResourceMarker);
    w.Unsigned(kResourceTypeRcData, 2);
    for (char c : AsciiUpperCase(root.className)) w.Byte(uint8_t(c));
    w.Byte(0);
    w.Unsigned(FormResourceHeader{}.flags, 2);
    w.Unsigned(stream.size(), 4);
    return w.Take() + stream;
}

}  // namespace qv::forms
