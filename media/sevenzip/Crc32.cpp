/*
 * Computes the reflected CRC-32 from sixteen tables built once at start-up, taking sixteen input
 * bytes per step and finishing a shorter tail byte by byte.
 */
#include "Crc32.h"

#include <array>

namespace qv::sevenzip {
namespace {

// Sixteen tables for slicing-by-16: table[k][b] is the CRC of byte b followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        // One bit of the reflected division: 0u - (c & 1) is all ones when the low bit is set, so
        // the polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        t[0][b] = c;
    }
    for (int k = 1; k < 16; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

const CrcTables kTables = MakeTables();

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Inverting on entry and exit lets calls chain: between calls the state is a finished CRC, and
    // crc = 0 starts a fresh one.
    uint32_t c = ~crc;
    while (size >= 16) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24);
        c = kTables[15][lo & 0xFF] ^ kTables[14][(lo >> 8) & 0xFF] ^
            kTables[13][(lo >> 16) & 0xFF] ^ kTables[12][lo >> 24] ^ kTables[11][p[4]] ^
            kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^
            kTables[6][p[9]] ^ kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^
            kTables[2][p[13]] ^ kTables[1][p[14]] ^ kTables[0][p[15]];
        p += 16;
        size -= 16;
    }
    while (size--) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

}  // namespace qv::sevenzip
