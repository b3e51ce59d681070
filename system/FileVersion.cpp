/*
 * Converts between TFileVersion and its two sources: the double words of fixed version
 * information, and version text. It also formats a version back as dotted decimal; for example,
 * 0x00010002 and 0x00030004 give 1.2.3.4.
 */
#include "FileVersion.h"

#include "Condition.h"

namespace qv {

TFileVersion FileVersionFromFixed(uint32_t mostSignificant, uint32_t leastSignificant) {
    return {{mostSignificant >> 16, mostSignificant & 0xFFFF, leastSignificant >> 16,
             leastSignificant & 0xFFFF}};
}

TFileVersion ParseVersionText(std::string_view text) {
    const std::array<int32_t, 4> read = VersionParts(text);
    TFileVersion version;
    for (size_t i = 0; i < read.size(); ++i) version.parts[i] = static_cast<uint32_t>(read[i]);
    return version;
}

std::string VersionText(const TFileVersion& version) {
    std::string text;
    for (uint32_t part : version.parts) {
        if (!text.empty()) text.push_back('.');
        text += std::to_string(part);
    }
    return text;
}

}  // namespace qv
