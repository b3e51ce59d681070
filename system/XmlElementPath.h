// The texts that the XML commands take apart before they touch a document: the
// element path, the attribute list of "Edit XML File", its operation, the text
// that element equality compares and the names of backup copies. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The tag names of an element path, split at backslashes with empty names
// skipped; the first one is the root element's.
std::vector<std::string> SplitElementPath(std::string_view path);

struct TXmlAttributeItem {
    std::string name;
    std::string value;
};

// The attribute list: a comma text whose items are themselves comma texts of a
// name and a value. A missing value is empty; parts after the second are ignored.
// Names and values stay raw (not expanded).
std::vector<TXmlAttributeItem> SplitAttributeList(std::string_view list);

enum class TXmlEditOperation {
    CreateOrUpdate,    // any value but 1 to 4
    Modify,            // 1: existing elements and attributes only
    Add,               // 2: a new last element
    Delete,            // 3: elements equal to the text and attributes
    RemoveAttributes,  // 4: the listed attributes, or all of them
};
TXmlEditOperation XmlEditOperation(int64_t value);
// Modify, Delete and RemoveAttributes never create elements or attributes.
bool OnlyExistingElements(TXmlEditOperation operation);

// An element's text as equality compares it: each line feed that no carriage
// return precedes gets one. (A parser hands line breaks over as line feeds.)
std::string WithCrLfBreaks(std::string_view text);
// Text for an element's content: each carriage return and line feed pair becomes
// a line feed, which a parser reads back as it was written.
std::string WithLfBreaks(std::string_view text);

// "<file>.backup. <n>": the n-th backup copy of a file.
std::string BackupCopyName(std::string_view file, unsigned n);

}  // namespace qv
