// AES-256 decryption (FIPS 197) in CBC mode, for encrypted archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::sevenzip {

class Aes256CbcDecryptor {
  public:
    Aes256CbcDecryptor(const uint8_t key[32], const uint8_t iv[16]);
    // size is a multiple of 16.
    void Decrypt(uint8_t* data, size_t size);

  private:
    void DecryptBlock(uint8_t block[16]) const;
    uint32_t roundKeys_[60];  // decryption order, InvMixColumns applied to the inner rounds
    uint8_t iv_[16];
};

}  // namespace qv::sevenzip
