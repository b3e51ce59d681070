#include "XmlEdit.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Bitness.h"
#include "DispatchTable.h"
#include "WideFiles.h"
#include "XmlDocument.h"
#include "XmlElementPath.h"
#include "mscriptexec.h"

namespace qv {

namespace {

using xml::Bstr;
using xml::Com;
using Op = TXmlEditOperation;

// {2933BF86-7B36-11D2-B20E-00C04F983E60}
const IID kIIDXmlElement = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Messages name the command and the file: for the log, and for run-time errors,
// which leave the file as it was. Built out of line: errors are rare.
[[gnu::cold]] std::string About(const std::string& file, std::string_view what) {
    return "Edit XML File: \"" + file + "\" " + std::string(what);
}
[[noreturn, gnu::cold]] void Refuse(const std::string& file, std::string_view what) {
    throw ERunTime(About(file, std::string(what) + "; the file is left as it is"));
}
[[gnu::cold]] void Note(TScriptRun& run, const std::string& file, std::string_view what) {
    run.Host().Log(About(file, what));
}
[[noreturn, gnu::cold]] void Fail(const char* what) {
    throw ERunTime(std::string("Edit XML File: ") + what);
}
[[noreturn, gnu::cold]] void RefuseWithCode(const std::string& file, const char* what, DWORD code) {
    Refuse(file, what + (" (error " + std::to_string(code) + ")"));
}
[[noreturn, gnu::cold]] void RefuseUnreadable(const std::string& file,
                                              const xml::TParseError& error) {
    throw ERunTime("Edit XML File: " + error.Describe(file) + "; the file is left as it is");
}
// Output formats: the document as held, or laid out afresh without the blanks
// between elements (flat), or with each element on a line of its own, indented
// by two blanks a level. Other numbers are refused rather than guessed at.
enum TLayout { kAsHeld = 0, kFlat = 1, kIndented = 2 };

struct TAttribute {
    std::wstring name, value;
};

// The parameters, read and expanded before anything is touched.
struct TEditRequest {
    std::string file;
    std::string encoding;
    TLayout layout = kAsHeld;
    std::vector<std::wstring> names;
    std::string text;
    std::vector<TAttribute> attributes;
    Op operation = Op::CreateOrUpdate;
    bool allMatches = false;
    bool preserveWhiteSpace = false;
    bool backup = false;
};

TEditRequest ReadRequest(TScriptRun& run) {
    TEditRequest r;
    const int64_t format = run.Integer(3);
    if (format < kAsHeld || format > kIndented) Fail("the output format is not 0, 1 or 2");
    r.layout = static_cast<TLayout>(format);
    r.operation = XmlEditOperation(run.Integer(7));
    r.file = run.AsPath(1);
    r.encoding = run.Param(2);
    for (const std::string& name : SplitElementPath(run.AsPath(4)))
        r.names.push_back(win::Widen(name));
    r.text = run.Expanded(5);
    for (const TXmlAttributeItem& item : SplitAttributeList(run.Param(6)))
        r.attributes.push_back({win::Widen(run.Vars().ExpandText(item.name)),
                                win::Widen(run.Vars().ExpandText(item.value))});
    r.allMatches = run.Flag(8);
    r.preserveWhiteSpace = run.Flag(9);
    r.backup = run.Flag(10);
    return r;
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) Fail(what);
}

Com<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
    return Com<IXMLDOMNode>::Share(node).As<IXMLDOMElement>(kIIDXmlElement);
}

// ---- the document ----

void AddDeclaration(IXMLDOMDocument* doc, const std::string& encoding) {
    // An empty encoding would make a declaration no parser reads back; without
    // one the writer uses UTF-8, which the declaration then need not name.
    std::string data = "version=\"1.0\"";
    if (!encoding.empty()) data += " encoding=\"" + encoding + "\"";
    Bstr target(L"xml"), text(win::Widen(data));
    Com<IXMLDOMProcessingInstruction> declaration;
    Check(doc->createProcessingInstruction(target.Get(), text.Get(), declaration.Out()),
          "the XML declaration cannot be made (is the encoding a name?)");
    Com<IXMLDOMNode> added;
    Check(doc->appendChild(declaration.Get(), added.Out()), "the declaration cannot be added");
}

Com<IXMLDOMElement> NewElement(IXMLDOMDocument* doc, const std::wstring& name) {
    Bstr tag(name);
    Com<IXMLDOMElement> element;
    Check(doc->createElement(tag.Get(), element.Out()),
          "an element cannot be made (is each name of the path an XML name?)");
    return element;
}

Com<IXMLDOMNode> AppendElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                               const std::wstring& name) {
    Com<IXMLDOMElement> element = NewElement(doc, name);
    Com<IXMLDOMNode> added;
    Check(parent->appendChild(element.Get(), added.Out()), "an element cannot be added");
    return added;
}

// Whether the element has the attribute, and with the value when one is given.
bool HasAttribute(IXMLDOMNamedNodeMap* attributes, const std::wstring& name,
                  const std::wstring* value = nullptr) {
    Bstr wanted(name);
    Com<IXMLDOMNode> attribute;
    if (attributes->getNamedItem(wanted.Get(), attribute.Out()) != S_OK || !attribute) return false;
    if (!value) return true;
    Bstr text;
    attribute->get_text(text.Out());
    return text.View() == *value;
}

Com<IXMLDOMNamedNodeMap> Attributes(IXMLDOMNode* element) {
    Com<IXMLDOMNamedNodeMap> attributes;
    Check(element->get_attributes(attributes.Out()), "the attributes cannot be read");
    if (!attributes) Fail("the attributes cannot be read");
    return attributes;
}

// An element equals the text and attribute list when its text, with line feeds
// as carriage return and line feed, is the text, and its attributes are exactly
// the listed ones with the listed values (all compared with letter case).
bool Equals(IXMLDOMNode* element, const TEditRequest& r) {
    Bstr content;
    element->get_text(content.Out());
    // A text that the ANSI code page cannot spell equals no script text.
    if (!win::FitsAnsi(content.View()) || WithCrLfBreaks(win::Narrow(content.View())) != r.text)
        return false;
    Com<IXMLDOMNamedNodeMap> attributes = Attributes(element);
    long count = 0;
    attributes->get_length(&count);
    if (count != static_cast<long>(r.attributes.size())) return false;
    for (const TAttribute& a : r.attributes)
        if (!HasAttribute(attributes.Get(), a.name, &a.value)) return false;
    return true;
}

void RemoveAllAttributes(IXMLDOMElement* element, IXMLDOMNamedNodeMap* attributes) {
    for (long left = 0; SUCCEEDED(attributes->get_length(&left)) && left > 0;) {
        Com<IXMLDOMNode> attribute;
        Bstr name;
        if (attributes->get_item(0, attribute.Out()) != S_OK || !attribute ||
            FAILED(attribute->get_nodeName(name.Out())) ||
            element->removeAttribute(name.Get()) != S_OK)
            Fail("an attribute cannot be removed");
    }
}

void SetAttribute(IXMLDOMElement* element, const TAttribute& a) {
    Bstr name(a.name), value(a.value);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = value.Get();
    Check(element->setAttribute(name.Get(), v),
          "an attribute cannot be set (is each name of the list an XML name?)");
}

// The text and the attributes of one selected element.
void ApplyTo(IXMLDOMNode* node, const TEditRequest& r) {
    const Op op = r.operation;
    if (!r.text.empty() && op != Op::Delete && op != Op::RemoveAttributes) {
        // Line breaks go in as line feeds: what a parser reads back from the file.
        Bstr text(win::Widen(WithLfBreaks(r.text)));
        Check(node->put_text(text.Get()), "the text of an element cannot be set");
    }
    Com<IXMLDOMElement> element = AsElement(node);
    if (!element) Fail("a selected node is not an element");
    Com<IXMLDOMNamedNodeMap> attributes = Attributes(node);
    if (r.attributes.empty() && op == Op::RemoveAttributes)
        RemoveAllAttributes(element.Get(), attributes.Get());
    for (const TAttribute& a : r.attributes) {
        if (HasAttribute(attributes.Get(), a.name)) {
            if (op == Op::Delete || op == Op::RemoveAttributes) {
                Bstr name(a.name);
                Check(element->removeAttribute(name.Get()), "an attribute cannot be removed");
            } else if (op != Op::Add) {
                SetAttribute(element.Get(), a);
            }
        } else if (!OnlyExistingElements(op)) {
            SetAttribute(element.Get(), a);
        }
    }
}

// ---- layout ----

bool IsBlankText(IXMLDOMNode* node) {
    DOMNodeType type;
    if (FAILED(node->get_nodeType(&type)) || type != NODE_TEXT) return false;
    Bstr text;
    node->get_text(text.Out());
    for (wchar_t c : text.View())
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') return false;
    return true;
}

void InsertBreak(IXMLDOMDocument* doc, IXMLDOMNode* parent, IXMLDOMNode* before, int depth) {
    // Two blanks a level, up to 32 levels.
    constexpr std::wstring_view kBlanks =
        L"\n                                                                ";
    Bstr blanks(kBlanks.substr(0, 1 + 2 * std::min(depth, 32)));
    Com<IXMLDOMText> text;
    Check(doc->createTextNode(blanks.Get(), text.Out()), "the layout cannot be made");
    VARIANT where;
    VariantInit(&where);
    if (before) {
        where.vt = VT_UNKNOWN;
        where.punkVal = before;
    }
    Com<IXMLDOMNode> added;
    Check(parent->insertBefore(text.Get(), where, added.Out()), "the layout cannot be made");
}

// Lays out the content of an element that holds only elements (and comments or
// processing instructions): the blanks between them go and, indented, each goes
// on a line of its own. Text content, also mixed with elements, stays as it is.
void LayOut(IXMLDOMDocument* doc, IXMLDOMNode* element, int depth, TLayout layout) {
    std::vector<Com<IXMLDOMNode>> children = xml::Children(element), kept;
    bool holdsElement = false;
    for (const auto& child : children) {
        DOMNodeType type;
        child->get_nodeType(&type);
        if (type == NODE_ELEMENT) holdsElement = true;
        if ((type == NODE_TEXT && !IsBlankText(child.Get())) || type == NODE_CDATA_SECTION ||
            type == NODE_ENTITY_REFERENCE)
            return;
    }
    if (!holdsElement) return;
    for (auto& child : children) {
        if (IsBlankText(child.Get())) {
            Com<IXMLDOMNode> removed;
            Check(element->removeChild(child.Get(), removed.Out()), "the layout cannot be made");
        } else {
            kept.push_back(std::move(child));
        }
    }
    for (const auto& child : kept) {
        if (layout == kIndented) InsertBreak(doc, element, child.Get(), depth + 1);
        LayOut(doc, child.Get(), depth + 1, layout);
    }
    if (layout == kIndented) InsertBreak(doc, element, nullptr, depth);
}

// ---- the file ----

void MakeBackupCopy(const std::string& file) {
    for (unsigned n = 0;; ++n) {
        const std::string copy = BackupCopyName(file, n);
        if (win::PathExists(copy)) continue;
        if (!win::CopyFileData(win::Widen(file), win::Widen(copy), true, {}))
            RefuseWithCode(file, "cannot be copied to its backup copy", GetLastError());
        return;
    }
}

// Saves through a new file in the same folder that then replaces the file in one
// step: a save that fails leaves the file as it was.
void Save(IXMLDOMDocument* doc, const std::string& file) {
    const std::wstring target = win::Widen(file);
    // A read-only file is not replaced (a replace on Windows refuses it too).
    const uint32_t attributes = win::PathAttributes(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        Refuse(file, "cannot be saved: it is read-only");
    const size_t cut = target.find_last_of(L"\\/");
    const std::wstring folder = cut == std::wstring::npos ? L"." : target.substr(0, cut + 1);
    wchar_t temporary[MAX_PATH];
    if (!GetTempFileNameW(folder.c_str(), L"qvx", 0, temporary))
        RefuseWithCode(file, "cannot be saved", GetLastError());
    Bstr path(temporary);
    VARIANT destination;
    VariantInit(&destination);
    destination.vt = VT_BSTR;
    destination.bstrVal = path.Get();
    const HRESULT saved = doc->save(destination);
    // What the writer made must read back: a parser may let through names that
    // no parser reads (Wine's does), and such a file would be lost to the product.
    if (SUCCEEDED(saved) && xml::LoadFile(xml::CreateDocument().Get(), win::Narrow(temporary))) {
        win::DeleteAnyFile(temporary);
        Refuse(file, "would not read back as XML after the edit");
    }
    if (FAILED(saved) || !win::MoveOver(temporary, target)) {
        const DWORD code = FAILED(saved) ? static_cast<DWORD>(saved) : GetLastError();
        win::DeleteAnyFile(temporary);
        RefuseWithCode(file, "cannot be saved", code);
    }
}

// ---- the edit ----

// Walks the element path below the root, from the last matching child to the
// first at each level, and collects the selection (last first);
// false when the command ends without saving.
bool Walk(TScriptRun& run, IXMLDOMDocument* doc, IXMLDOMNode* root, const TEditRequest& r,
          std::vector<Com<IXMLDOMNode>>& selection) {
    const Op op = r.operation;
    Com<IXMLDOMNode> current = Com<IXMLDOMNode>::Share(root);
    for (size_t level = 1; level < r.names.size(); ++level) {
        const bool last = level + 1 == r.names.size();
        std::vector<Com<IXMLDOMNode>> children =
            xml::ChildElements(current.Get(), r.names[level], false);
        Com<IXMLDOMNode> found;
        // From the last child to the first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            IXMLDOMNode* child = it->Get();
            if (last && op == Op::Delete) {
                if (!Equals(child, r)) continue;
                Com<IXMLDOMNode> removed;
                Check(current->removeChild(child, removed.Out()), "an element cannot be removed");
                if (!r.allMatches) break;
                continue;
            }
            if (last && op == Op::Add) {
                if (r.allMatches && Equals(child, r)) {
                    Note(run, r.file, "already holds an equal element; nothing is added");
                    return false;
                }
                if (!r.allMatches) break;
                continue;
            }
            found = Com<IXMLDOMNode>::Share(child);
            if (last) selection.push_back(Com<IXMLDOMNode>::Share(child));
            if (!r.allMatches) break;
        }
        if (!found) {
            if (OnlyExistingElements(op)) break;
            found = AppendElement(doc, current.Get(), r.names[level]);
            if (last) selection.push_back(Com<IXMLDOMNode>::Share(found.Get()));
        }
        current = std::move(found);
    }
    return true;
}

[[noreturn, gnu::cold]] void RefuseOtherRoot(const TEditRequest& r, const std::wstring& found) {
    Refuse(r.file, "has the root element <" + win::Narrow(found) + ">, not <" +
                       (r.names.empty() ? std::string() : win::Narrow(r.names[0])) + ">");
}

// The root element named by the path; creates it in a new document. Empty when
// the command ends without saving.
Com<IXMLDOMNode> Root(TScriptRun& run, IXMLDOMDocument* doc, const TEditRequest& r) {
    Com<IXMLDOMElement> root;
    doc->get_documentElement(root.Out());
    const std::wstring name = root ? xml::NodeName(root.Get()) : std::wstring();
    if (root && !r.names.empty() && name == r.names[0]) return Com<IXMLDOMNode>::Share(root.Get());
    if (OnlyExistingElements(r.operation)) {
        Note(run, r.file, "has another root element; nothing is changed");
        return {};
    }
    // Replacing another root would throw the whole document away.
    if (root) RefuseOtherRoot(r, name);
    if (r.names.empty()) Fail("the element path is empty");
    Com<IXMLDOMElement> created = NewElement(doc, r.names[0]);
    Com<IXMLDOMNode> added;
    Check(doc->appendChild(created.Get(), added.Out()), "the root element cannot be added");
    return added;
}

void EditXmlFile(TScriptRun& run, const TEditRequest& r) {
    xml::ComApartment apartment;
    Com<IXMLDOMDocument> doc = xml::CreateDocument();
    doc->put_preserveWhiteSpace(r.preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE);
    const bool exists = win::PathExists(r.file);
    if (exists) {
        // A file that does not load is not ours to replace with a new document.
        if (const auto error = xml::LoadFile(doc.Get(), r.file)) RefuseUnreadable(r.file, *error);
    } else if (OnlyExistingElements(r.operation)) {
        Note(run, r.file, "does not exist; nothing is changed");
        return;
    } else {
        AddDeclaration(doc.Get(), r.encoding);
    }
    Com<IXMLDOMNode> root = Root(run, doc.Get(), r);
    if (root && r.names.size() == 1 && r.operation == Op::Delete)
        Refuse(r.file, "would lose its root element, which is not deleted");
    // The copy is kept also when the edit then writes nothing; not when it is refused.
    if (exists && r.backup) MakeBackupCopy(r.file);
    if (!root) return;
    std::vector<Com<IXMLDOMNode>> selection;
    if (r.names.size() == 1) {
        selection.push_back(Com<IXMLDOMNode>::Share(root.Get()));
    } else if (!Walk(run, doc.Get(), root.Get(), r, selection)) {
        return;
    }
    for (const auto& element : selection) ApplyTo(element.Get(), r);
    // Preserved blanks stay as they are; otherwise the writer's layout covers
    // the whole document.
    if (r.layout != kAsHeld && !r.preserveWhiteSpace) LayOut(doc.Get(), root.Get(), 0, r.layout);
    Save(doc.Get(), r.file);
}

void EditXmlFileCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    EditXmlFile(run, ReadRequest(run));
}

}  // namespace

void RegisterXmlEditCommand(TDispatchTable& table) {
    table.Register("Edit XML File", EditXmlFileCommand);
}

}  // namespace qv
