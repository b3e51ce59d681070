// The 7-Zip AES coder: AES-256-CBC with a key made from the password by
// iterated SHA-256 over salt, UTF-16LE password and a round counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Aes256.h"
#include "ByteStream.h"

namespace qv::sevenzip {

struct AesParams {
    unsigned cyclesPower = 0;
    std::vector<uint8_t> salt;
    uint8_t iv[16] = {};
};

// Parses the coder properties; throws Unsupported for forms we refuse (too many rounds).
AesParams ParseAesParams(const std::vector<uint8_t>& props);
void DeriveAesKey(const AesParams& params, const std::u16string& password, uint8_t key[32]);

class AesStream : public ByteStream {
  public:
    AesStream(ByteStreamPtr source, const uint8_t key[32], const uint8_t iv[16]);
    size_t Read(uint8_t* buffer, size_t size) override;

  private:
    ByteStreamPtr source_;
    Aes256CbcDecryptor aes_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0, end_ = 0;
};

}  // namespace qv::sevenzip
