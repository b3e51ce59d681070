// CRC-32 (IEEE 802.3, reflected, as used by 7-Zip archives).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::sevenzip {

// Continues a CRC: start with crc = 0, feed the data in any number of pieces.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size);

}  // namespace qv::sevenzip
