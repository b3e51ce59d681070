// SHA-256 (FIPS 180-4), for the key derivation of encrypted archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::sevenzip {

class Sha256 {
  public:
    Sha256();
    void Update(const void* data, size_t size);
    void Final(uint8_t digest[32]);

  private:
    void Block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buffer_[64];
    uint64_t length_ = 0;
};

}  // namespace qv::sevenzip
