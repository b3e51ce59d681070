/*
 * Turns the raw texts of the XML commands into parts they can act on: element paths, attribute
 * pairs and operation codes. It also converts line breaks between the parser's line feeds and
 * carriage-return pairs, and builds backup copy names.
 */
#include "XmlElementPath.h"

#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

std::vector<std::string> SplitElementPath(std::string_view path) {
    return SplitSkippingEmpty(path, "\\");
}

std::vector<TXmlAttributeItem> SplitAttributeList(std::string_view list) {
    std::vector<TXmlAttributeItem> attributes;
    for (const std::string& item : SplitCommaText(list)) {
        // Each outer item is split again; its first part is the name and its second the value, so
        // an item with no parts adds an attribute with both empty.
        std::vector<std::string> parts = SplitCommaText(item);
        TXmlAttributeItem attribute;
        if (!parts.empty()) attribute.name = std::move(parts[0]);
        if (parts.size() > 1) attribute.value = std::move(parts[1]);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

TXmlEditOperation XmlEditOperation(int64_t value) {
    switch (value) {
        case 1:
            return TXmlEditOperation::Modify;
        case 2:
            return TXmlEditOperation::Add;
        case 3:
            return TXmlEditOperation::Delete;
        case 4:
            return TXmlEditOperation::RemoveAttributes;
        // Any value outside 1 to 4, including 0 and negatives, falls back to CreateOrUpdate.
        default:
            return TXmlEditOperation::CreateOrUpdate;
    }
}

bool OnlyExistingElements(TXmlEditOperation operation) {
    return operation == TXmlEditOperation::Modify || operation == TXmlEditOperation::Delete ||
           operation == TXmlEditOperation::RemoveAttributes;
}

std::string WithCrLfBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Testing i == 0 first keeps text[i - 1] in range; "a\r\nb\n" becomes "a\r\nb\r\n",
        // leaving the existing pair alone.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

std::string WithLfBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

std::string BackupCopyName(std::string_view file, unsigned n) {
    // For file "a.xml" and n 2 this gives "a.xml.backup. 2".
    return std::string(file) + ".backup. " + std::to_string(n);
}

}  // namespace qv
