/*
 * Converts between UTF-16 and UTF-8 one code point at a time, turning anything malformed into
 * U+FFFD instead of failing, so neither output holds a lone surrogate and the UTF-16 output holds
 * no overlong form.
 */
#include "Utf16.h"

#include <cstdint>

namespace qv::sevenzip {

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8 bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        // The lead byte's high bits give the number of continuation bytes; 0x80 to 0xBF and 0xF8
        // to 0xFF give -1, an invalid lead.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0;
        uint32_t c = 0;
        if (ok) {
            c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k <= extra && ok; ++k) {
                ok = i + k < text.size() && (uint8_t(text[i + k]) & 0xC0) == 0x80;
                if (ok) c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
            }
            // Rejects overlong forms, values above U+10FFFF and encoded surrogates: C0 80 decodes
            // to 0, which is below kMin[1] = 0x80.
            ok = ok && c >= kMin[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
        }
        // One U+FFFD per bad lead byte, then decoding resumes at the very next byte, so C0 80
        // yields two replacements.
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += size_t(extra) + 1;
        // Split into a pair: 0x1F600 - 0x10000 = 0xF600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

}  // namespace qv::sevenzip
