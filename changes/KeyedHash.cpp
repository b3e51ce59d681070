/*
 * Computes SHA-256 and HMAC-SHA256 over byte strings, and converts bytes to lower-case hex and
 * back. Digest feeds up to two parts into one hash, so HMAC can hash a pad and a message without
 * joining them first.
 */
#include "KeyedHash.h"

#include <cstdint>

#include "Sha256.h"

namespace qv {

namespace {

constexpr size_t kBlock = 64;

// Empty parts are skipped, since hashing them would add nothing.
std::string Digest(std::string_view first, std::string_view second = {}) {
    sevenzip::Sha256 sha;
    for (std::string_view part : {first, second})
        if (!part.empty()) sha.Update(part.data(), part.size());
    uint8_t digest[32];
    sha.Final(digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

std::string HexText(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        // The high nibble comes first: byte 0x3f gives "3", then "f".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string BytesOfHex(std::string_view hex) {
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string bytes;
    // Digits are read in pairs while two remain, so a trailing odd digit is dropped: "a5b" gives
    // the single byte 0xa5.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return bytes;
}

std::string Sha256Hex(std::string_view data) {
    return HexText(Digest(data));
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
    // A key longer than the 64-byte block is first hashed to 32 bytes; every key is then padded
    // with zeros to the full block.
    std::string k = key.size() > kBlock ? Digest(key) : std::string(key);
    k.resize(kBlock, '\0');
    std::string inner(kBlock, '\0'), outer(kBlock, '\0');
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    // The result is the hash of the outer pad followed by the hash of the inner pad and the
    // message, in hex.
    return HexText(Digest(outer, Digest(inner, message)));
}

}  // namespace qv
