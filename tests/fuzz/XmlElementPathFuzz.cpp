// The element path, the attribute list and the line-break conversions of the
// XML commands on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "XmlElementPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string joined;
    for (const std::string& name : qv::SplitElementPath(text)) {
        if (name.empty() || name.find('\\') != std::string::npos) std::abort();
        joined += name;
    }
    // Nothing but the separators is lost.
    std::string kept;
    for (char c : text)
        if (c != '\\') kept.push_back(c);
    if (joined != kept) std::abort();

    size_t count = 0;
    for (const qv::TXmlAttributeItem& item : qv::SplitAttributeList(text))
        count += item.name.size() + item.value.size();
    if (count > size) std::abort();

    // Every line feed follows a carriage return, and no pair is left.
    const std::string crlf = qv::WithCrLfBreaks(text);
    for (size_t i = 0; i < crlf.size(); ++i)
        if (crlf[i] == '\n' && (i == 0 || crlf[i - 1] != '\r')) std::abort();
    const std::string lf = qv::WithLfBreaks(text);
    if (lf.find("\r\n") != std::string::npos && text.find("\r\r\n") == std::string::npos)
        std::abort();
    // A text whose carriage returns all stand before line feeds reads back equal.
    bool pairsOnly = true;
    for (size_t i = 0; i < crlf.size(); ++i)
        pairsOnly &= crlf[i] != '\r' || (i + 1 < crlf.size() && crlf[i + 1] == '\n');
    if (pairsOnly && qv::WithCrLfBreaks(qv::WithLfBreaks(crlf)) != crlf) std::abort();
    return 0;
}
