/*
 * Parses the 7-Zip AES coder properties, derives the 256-bit key from the password and decrypts a
 * packed stream block by block. ParseAesParams yields the rounds, salt and IV that DeriveAesKey
 * and the AesStream constructor take. AesStream then pulls 64 KiB of ciphertext at a time from its
 * source and serves the plaintext from that buffer.
 */
#include "AesStream.h"

#include <algorithm>
#include <cstring>

#include "ArchiveError.h"
#include "Sha256.h"

namespace qv::sevenzip {
namespace {

// 2^24 rounds take seconds; more would let a crafted archive stall the reader.
constexpr unsigned kMaxCyclesPower = 24;
// Cycles power that makes DeriveAesKey copy the salt and password bytes into the key instead of
// hashing them.
constexpr unsigned kStoredKeyPower = 0x3F;

}  // namespace

AesParams ParseAesParams(const std::vector<uint8_t>& props) {
    AesParams p;
    if (props.empty()) Fail(ErrorKind::Unsupported, "bad AES properties");
    p.cyclesPower = props[0] & 0x3F;
    if (p.cyclesPower > kMaxCyclesPower && p.cyclesPower != kStoredKeyPower)
        Fail(ErrorKind::Unsupported, "AES key rounds out of range");
    if ((props[0] & 0xC0) == 0) return p;
    if (props.size() < 2) Fail(ErrorKind::Unsupported, "bad AES properties");
    // Bits 7 and 6 of byte 0 each add one to the salt and IV sizes held in the nibbles of byte 1;
    // for example 0xC0, 0x0F gives a 1-byte salt, a 16-byte IV and 19 property bytes in all.
    const size_t saltSize = ((props[0] >> 7) & 1) + (props[1] >> 4);
    const size_t ivSize = ((props[0] >> 6) & 1) + (props[1] & 0x0F);
    if (props.size() != 2 + saltSize + ivSize) Fail(ErrorKind::Unsupported, "bad AES properties");
    p.salt.assign(props.begin() + 2, props.begin() + 2 + long(saltSize));
    std::copy(props.begin() + 2 + long(saltSize), props.end(), p.iv);
    return p;
}

void DeriveAesKey(const AesParams& params, const std::u16string& password, uint8_t key[32]) {
    std::vector<uint8_t> pw;
    for (char16_t c : password) {
        pw.push_back(uint8_t(c));
        pw.push_back(uint8_t(c >> 8));
    }
    if (params.cyclesPower == kStoredKeyPower) {
        std::memset(key, 0, 32);
        size_t n = 0;
        for (uint8_t b : params.salt)
            if (n < 32) key[n++] = b;
        for (uint8_t b : pw)
            if (n < 32) key[n++] = b;
        return;
    }
    Sha256 sha;
    uint8_t counter[8] = {};
#if defined(QV_FUZZING)
    // Fuzzing derives a wrong key in a millisecond instead of the right one slowly.
    const uint64_t rounds = uint64_t(1) << std::min(params.cyclesPower, 8u);
#else
    const uint64_t rounds = uint64_t(1) << params.cyclesPower;
#endif
    // One hash runs over all rounds. Each round adds the salt, the UTF-16LE password and the
    // 8-byte little-endian round counter, which the empty loop below increments with carry.
    for (uint64_t r = 0; r < rounds; ++r) {
        if (!params.salt.empty()) sha.Update(params.salt.data(), params.salt.size());
        if (!pw.empty()) sha.Update(pw.data(), pw.size());
        sha.Update(counter, 8);
        for (int i = 0; i < 8 && ++counter[i] == 0; ++i) {
        }
    }
    sha.Final(key);
}

AesStream::AesStream(ByteStreamPtr source, const uint8_t key[32], const uint8_t iv[16])
    : source_(std::move(source)), aes_(key, iv), buffer_(size_t(1) << 16) {}

size_t AesStream::Read(uint8_t* buffer, size_t size) {
    if (start_ == end_) {
        start_ = 0;
        end_ = ReadFully(*source_, buffer_.data(), buffer_.size());
        // CBC decrypts whole 16-byte blocks only, so a chunk that ends inside a block cannot be
        // decoded.
        if (end_ % 16) Fail(ErrorKind::DataError, "encrypted stream is not whole blocks");
        aes_.Decrypt(buffer_.data(), end_);
        if (end_ == 0) return 0;
    }
    size_t n = std::min(size, end_ - start_);
    std::memcpy(buffer, buffer_.data() + start_, n);
    start_ += n;
    return n;
}

}  // namespace qv::sevenzip
