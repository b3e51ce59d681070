/*
 * Decrypts AES-256 in CBC mode. The S-box, inverse S-box and combined inverse round tables are
 * built once at static initialisation by MakeTables. The constructor expands the 32-byte key into
 * fifteen round keys, arranged for the equivalent inverse cipher. DecryptBlock runs table lookups
 * per column. Decrypt chains whole blocks in place through the stored IV.
 */
#include "Aes256.h"

#include <cstring>

namespace qv::sevenzip {
namespace {

struct AesTables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    // Entry [k][x] is InvMixColumns of inverseSbox[x] placed in byte row k, each k one byte
    // rotation of the previous.
    uint32_t inverse[4][256];  // InvSubBytes + InvMixColumns for each byte position
};

uint8_t Times2(uint8_t x) {
    // Doubling in GF(2^8) reduced by 0x1B; for example 0x80 gives 0x00 ^ 0x1B = 0x1B.
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add product in GF(2^8): a is doubled per bit of b and xored in where that bit is set.
uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return r;
}

uint32_t Rotl8(uint32_t x) {
    return (x << 8) | (x >> 24);
}

AesTables MakeTables() {
    AesTables t{};
    // The S-box: multiplicative inverse in GF(2^8) followed by the affine map.
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        // Brute-force inverse search; zero has no inverse and keeps inv = 0, giving sbox[0] =
        // 0x63.
        for (int y = 1; y < 256 && x; ++y)
            if (Multiply(uint8_t(x), uint8_t(y)) == 1) {
                inv = uint8_t(y);
                break;
            }
        uint8_t s = inv;
        // The affine map: inv xored with its rotations by 1 to 4 bits.
        for (int k = 1; k < 5; ++k) s ^= uint8_t((inv << k) | (inv >> (8 - k)));
        s ^= 0x63;
        t.sbox[x] = s;
        t.inverseSbox[s] = uint8_t(x);
    }
    for (int x = 0; x < 256; ++x) {
        uint8_t s = t.inverseSbox[x];
        // InvMixColumns coefficients 14, 9, 13, 11 for rows 0 to 3 of one column.
        uint32_t col = uint32_t(Multiply(s, 14)) | uint32_t(Multiply(s, 9)) << 8 |
                       uint32_t(Multiply(s, 13)) << 16 | uint32_t(Multiply(s, 11)) << 24;
        for (int k = 0; k < 4; ++k) {
            t.inverse[k][x] = col;
            col = Rotl8(col);
        }
    }
    return t;
}

const AesTables kTables = MakeTables();

// Little-endian columns: byte 0 of a word is row 0.
uint32_t Load(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t SubWord(uint32_t w) {
    return uint32_t(kTables.sbox[w & 0xFF]) | uint32_t(kTables.sbox[(w >> 8) & 0xFF]) << 8 |
           uint32_t(kTables.sbox[(w >> 16) & 0xFF]) << 16 | uint32_t(kTables.sbox[w >> 24]) << 24;
}

// InvMixColumns of one column word.
uint32_t InvMix(uint32_t w) {
    // inverse[k][sbox[b]] applies InvMixColumns to inverseSbox[sbox[b]], which is b itself, so
    // only the mixing remains.
    const auto& inv = kTables.inverse;
    // inverse[][] contains InvSubBytes; undo it by feeding sbox values.
    return inv[0][kTables.sbox[w & 0xFF]] ^ inv[1][kTables.sbox[(w >> 8) & 0xFF]] ^
           inv[2][kTables.sbox[(w >> 16) & 0xFF]] ^ inv[3][kTables.sbox[w >> 24]];
}

}  // namespace

Aes256CbcDecryptor::Aes256CbcDecryptor(const uint8_t key[32], const uint8_t iv[16]) {
    uint32_t w[60];
    for (int i = 0; i < 8; ++i) w[i] = Load(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = 8; i < 60; ++i) {
        uint32_t temp = w[i - 1];
        // Every eighth word is rotated, substituted and xored with rcon; rcon doubles from 1 over
        // the seven such steps up to word 56.
        if (i % 8 == 0) {
            temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = Times2(rcon);
        } else if (i % 8 == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - 8] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, inner ones through InvMixColumns.
    for (int round = 0; round <= 14; ++round)
        for (int c = 0; c < 4; ++c) {
            uint32_t k = w[(14 - round) * 4 + c];
            // The first and last round keys skip InvMixColumns because no mixing happens in those
            // rounds.
            roundKeys_[round * 4 + c] = (round == 0 || round == 14) ? k : InvMix(k);
        }
    std::memcpy(iv_, iv, 16);
}

void Aes256CbcDecryptor::DecryptBlock(uint8_t block[16]) const {
    const auto& inv = kTables.inverse;
    uint32_t s[4], t[4];
    // The initial AddRoundKey uses the last encryption round key, stored at index 0.
    for (int c = 0; c < 4; ++c) s[c] = Load(block + 4 * c) ^ roundKeys_[c];
    for (int round = 1; round < 14; ++round) {
        // InvShiftRows: row r of column c comes from column (c - r) mod 4.
        for (int c = 0; c < 4; ++c)
            t[c] = inv[0][s[c] & 0xFF] ^ inv[1][(s[(c + 3) & 3] >> 8) & 0xFF] ^
                   inv[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ inv[3][s[(c + 1) & 3] >> 24] ^
                   roundKeys_[round * 4 + c];
        std::memcpy(s, t, sizeof s);
    }
    const uint8_t* is = kTables.inverseSbox;
    for (int c = 0; c < 4; ++c) {
        uint32_t v = uint32_t(is[s[c] & 0xFF]) | uint32_t(is[(s[(c + 3) & 3] >> 8) & 0xFF]) << 8 |
                     uint32_t(is[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16 |
                     uint32_t(is[s[(c + 1) & 3] >> 24]) << 24;
        // Round 14 here holds the first four key words unchanged.
        Store(block + 4 * c, v ^ roundKeys_[56 + c]);
    }
}

void Aes256CbcDecryptor::Decrypt(uint8_t* data, size_t size) {
    uint8_t cipher[16];
    // A trailing part shorter than 16 bytes is left untouched.
    for (size_t off = 0; off + 16 <= size; off += 16) {
        std::memcpy(cipher, data + off, 16);
        DecryptBlock(data + off);
        for (int i = 0; i < 16; ++i) data[off + i] ^= iv_[i];
        // The last ciphertext block becomes the IV, so consecutive Decrypt calls continue one CBC
        // stream.
        std::memcpy(iv_, cipher, 16);
    }
}

}  // namespace qv::sevenzip
