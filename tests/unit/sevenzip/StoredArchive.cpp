/*
 * Builds a minimal 7z archive in memory. All item data is packed into one Copy folder, followed by
 * an uncompressed header listing the sizes, CRCs and UTF-16 names. The result is the signature
 * header, the start header, the packed data and then the header, in that order, so the packed data
 * begins at byte 32. Any name can be stored unchanged, including names that extraction must
 * refuse.
 */
#include "StoredArchive.h"

#include <cstdint>

#include "Crc32.h"

namespace qv::sevenzip::test {

namespace {

// Every number takes 9 bytes whatever its value, so field sizes never depend on the data.
void Number(std::string& out, uint64_t v) {
    // Always the 9-byte form: a first byte of 0xFF and eight value bytes.
    out += char(0xFF);
    for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
}

void Le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

void Le64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
}

}  // namespace

std::string MakeStoredArchive(const std::vector<StoredItem>& items) {
    std::string packed;
    // The items lie back to back in archive order, so item i starts at 32 plus the sizes of the
    // items before it.
    for (const auto& it : items) packed += it.data;
    std::string h;
    h += char(0x01);  // header
    h += char(0x04);  // main streams info
    h += char(0x06);  // pack info
    Number(h, 0);
    Number(h, 1);
    h += char(0x09);
    Number(h, packed.size());
    h += char(0x00);
    h += char(0x07);  // unpack info
    h += char(0x0B);
    Number(h, 1);
    h += char(0x00);
    Number(h, 1);     // one coder
    h += char(0x01);  // id size 1, simple
    h += char(0x00);  // Copy
    h += char(0x0C);
    Number(h, packed.size());
    h += char(0x00);
    h += char(0x08);  // substreams
    h += char(0x0D);
    Number(h, items.size());
    h += char(0x09);
    // Only the first n - 1 sizes are written; the last one is what remains of the packed size.
    for (size_t i = 0; i + 1 < items.size(); ++i) Number(h, items[i].data.size());
    h += char(0x0A);
    h += char(0x01);
    // One CRC per item, taken over that item's data alone.
    for (const auto& it : items) Le32(h, UpdateCrc32(0, it.data.data(), it.data.size()));
    h += char(0x00);
    h += char(0x00);  // end of streams info
    h += char(0x05);  // files
    Number(h, items.size());
    // The name block starts with one zero byte.
    std::string names(1, '\0');
    for (const auto& it : items) {
        for (char16_t c : it.name) {
            // Each UTF-16 unit is stored low byte first, and each name ends with two zero bytes.
            names += char(c & 0xFF);
            names += char(c >> 8);
        }
        names += std::string(2, '\0');
    }
    h += char(0x11);
    Number(h, names.size());
    h += names;
    h += char(0x00);
    h += char(0x00);  // end of header

    std::string start;
    Le64(start, packed.size());
    Le64(start, h.size());
    // The header CRC must exist before the start header is complete, and the start header's own
    // CRC is then placed after the signature bytes.
    Le32(start, UpdateCrc32(0, h.data(), h.size()));
    std::string sig("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    Le32(sig, UpdateCrc32(0, start.data(), start.size()));
    // The header follows the packed data, so its position past byte 32 equals the packed size
    // recorded first in the start header.
    return sig + start + packed + h;
}

}  // namespace qv::sevenzip::test
