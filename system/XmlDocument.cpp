/*
 * Wraps MSXML, through COM, for the XML commands. CreateDocument makes a document from the first
 * ProgID that works. LoadFile fills it from a file and, on failure, reports the parser's line and
 * reason. The node helpers read names, text, child nodes and attributes. Each interface and string
 * they get is held by a Com or Bstr owner, which releases it.
 */
#include "XmlDocument.h"

#include "WideFiles.h"
#include "mscriptexec.h"

namespace qv::xml {

namespace {

// {2933BF81-7B36-11D2-B20E-00C04F983E60}
const IID kIIDXmlDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

}  // namespace

Com<IXMLDOMDocument> CreateDocument() {
    Com<IXMLDOMDocument> doc;
    // MSXML 6 is tried first. A ProgID that is not registered, or an instance that cannot be made,
    // moves on to version 3.
    for (const wchar_t* progId : {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.3.0"}) {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(progId, &clsid))) continue;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIIDXmlDocument,
                                       reinterpret_cast<void**>(doc.Out()))))
            break;
    }
    if (!doc) throw ERunTime("The system's XML parser (MSXML) is not available");
    // With loading synchronous, load returns only after parsing, so the result and parseError are
    // final when read.
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    return doc;
}

std::string TParseError::Describe(const std::string& file) const {
    return "\"" + file + "\" is not well-formed XML (line " + std::to_string(line) + "): " + reason;
}

std::optional<TParseError> LoadFile(IXMLDOMDocument* doc, const std::string& file) {
    Bstr wfile(win::Widen(file));
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The variant only borrows the string: wfile keeps and frees it, so the variant is never
    // cleared.
    source.bstrVal = wfile.Get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (SUCCEEDED(doc->load(source, &loaded)) && loaded == VARIANT_TRUE) return std::nullopt;
    Com<IXMLDOMParseError> error;
    Bstr reason;
    long line = 0;
    // When no error object is had, the line stays 0 and the reason empty, and Describe still gives
    // a message.
    if (SUCCEEDED(doc->get_parseError(error.Out())) && error) {
        error->get_reason(reason.Out());
        error->get_line(&line);
    }
    std::string why = win::Narrow(reason.Text());
    // Trailing line breaks and blanks are cut so the reason can end a one-line message.
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
        why.pop_back();
    return TParseError{line, why};
}

std::wstring NodeName(IXMLDOMNode* node) {
    Bstr name;
    node->get_nodeName(name.Out());
    return name.Text();
}

std::string NodeText(IXMLDOMNode* node) {
    Bstr text;
    node->get_text(text.Out());
    return win::Narrow(text.Text());
}

std::vector<Com<IXMLDOMNode>> Children(IXMLDOMNode* parent) {
    std::vector<Com<IXMLDOMNode>> children;
    Com<IXMLDOMNode> child;
    // The next sibling is fetched before child is moved into the vector, since child is empty
    // after the move.
    parent->get_firstChild(child.Out());
    while (child) {
        Com<IXMLDOMNode> next;
        child->get_nextSibling(next.Out());
        children.push_back(std::move(child));
        child = std::move(next);
    }
    return children;
}

std::vector<Com<IXMLDOMNode>> ChildElements(IXMLDOMNode* parent, const std::wstring& tag,
                                            bool firstOnly) {
    std::vector<Com<IXMLDOMNode>> found;
    for (Com<IXMLDOMNode>& child : Children(parent)) {
        DOMNodeType type;
        // Text, comment and other non-element nodes are skipped, and names are compared exactly.
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT &&
            NodeName(child.Get()) == tag) {
            found.push_back(std::move(child));
            if (firstOnly) break;
        }
    }
    return found;
}

std::optional<std::string> AttributeValue(IXMLDOMNode* node, const std::wstring& name) {
    Com<IXMLDOMNamedNodeMap> attributes;
    if (FAILED(node->get_attributes(attributes.Out())) || !attributes) return std::nullopt;
    Bstr wanted(name);
    Com<IXMLDOMNode> attribute;
    // Any result but S_OK, including a success with no node, counts as no such attribute.
    if (attributes->getNamedItem(wanted.Get(), attribute.Out()) != S_OK || !attribute)
        return std::nullopt;
    return NodeText(attribute.Get());
}

}  // namespace qv::xml
