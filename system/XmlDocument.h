// The system's XML parser (MSXML, through COM) as the XML commands use it:
// owners of BSTRs and interface pointers, the document, loading a file and the
// walk over child elements and attributes. Windows only.
#pragma once

#include <windows.h>

#include <msxml2.h>
#include <ole2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xml {

// Owns a BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::wstring_view s) : b_(SysAllocStringLen(s.data(), s.size())) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* Out() { return &b_; }
    BSTR Get() const { return b_; }
    std::wstring Text() const { return std::wstring(View()); }
    std::wstring_view View() const { return {b_ ? b_ : L"", SysStringLen(b_)}; }

  private:
    BSTR b_ = nullptr;
};

// Owns a COM interface pointer.
template <typename T>
class Com {
  public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Com& operator=(Com&& o) noexcept {
        if (this != &o) {
            if (p_) p_->Release();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    // A second owner of an interface someone else holds.
    static Com Share(T* p) {
        Com c;
        if (p) p->AddRef();
        c.p_ = p;
        return c;
    }
    // The same object through another interface; empty when it has none.
    template <typename U>
    Com<U> As(const IID& iid) const {
        Com<U> other;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(other.Out()));
        return other;
    }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// COM on this thread while it lives.
class ComApartment {
  public:
    ComApartment() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool ok_;
};

// A new empty document of MSXML 6, else MSXML 3: synchronous, no validation and
// no external resources. Throws ERunTime when neither is there.
Com<IXMLDOMDocument> CreateDocument();

struct TParseError {
    long line = 0;
    std::string reason;  // the parser's own words
    // "<file>" is not well-formed XML (line <n>): <reason>
    std::string Describe(const std::string& file) const;
};

// Loads the file into the document; what the parser found when it cannot.
std::optional<TParseError> LoadFile(IXMLDOMDocument* doc, const std::string& file);

std::wstring NodeName(IXMLDOMNode* node);
// The text of a node as the parser gives it (for an element, that of all its
// descendants), in the ANSI code page.
std::string NodeText(IXMLDOMNode* node);

// The child nodes of a node, in document order.
std::vector<Com<IXMLDOMNode>> Children(IXMLDOMNode* parent);
// The child elements of a node with the tag name (compared with letter case), in
// document order.
std::vector<Com<IXMLDOMNode>> ChildElements(IXMLDOMNode* parent, const std::wstring& tag,
                                            bool firstOnly);

std::optional<std::string> AttributeValue(IXMLDOMNode* node, const std::wstring& name);

}  // namespace qv::xml
