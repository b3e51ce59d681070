// The building blocks against published test vectors and against 7zz's raw LZMA.
#include <gtest/gtest.h>

#include <cstring>

#include "Aes256.h"
#include "ArchiveError.h"
#include "ArchiveFixture.h"
#include "Crc32.h"
#include "Filters.h"
#include "LzmaStreams.h"
#include "Sha256.h"
#include "Utf16.h"

namespace qv::sevenzip::test {
namespace {

// Two lowercase digits per byte, high nibble first.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Reads two hex digits at a time; an odd trailing digit is ignored.
std::vector<uint8_t> Unhex(const std::string& s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

// Starting from 0 gives the standard CRC-32 check value. Passing an earlier result continues the
// same checksum, so pieces give the same value as the whole.
TEST(Crc32, CheckValueAndPiecewiseUpdate) {
    EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
    uint32_t c = UpdateCrc32(0, "1234", 4);
    EXPECT_EQ(UpdateCrc32(c, "56789", 5), 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0, "", 0), 0u);
}

TEST(Sha256, StandardVectors) {
    struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto& c : cases) {
        Sha256 sha;
        // Uneven pieces exercise the buffering.
        for (size_t i = 0; i < c.in.size();) {
            // Pieces of 1 + i % 97 bytes, from 1 to 97, cross SHA-256's 64-byte block edges at
            // varied offsets.
            size_t n = std::min<size_t>(c.in.size() - i, 1 + i % 97);
            sha.Update(c.in.data() + i, n);
            i += n;
        }
        uint8_t d[32];
        sha.Final(d);
        EXPECT_EQ(Hex(d, 32), c.out);
    }
}

TEST(Aes256, Fips197AndCbcChaining) {
    auto key = Unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    auto cipher = Unhex("8ea2b7ca516745bfeafc49904b496089");
    // With an all-zero IV, CBC decryption of one block equals plain block decryption, so the
    // single-block vector applies.
    uint8_t iv[16] = {};
    Aes256CbcDecryptor aes(key.data(), iv);
    aes.Decrypt(cipher.data(), 16);
    EXPECT_EQ(Hex(cipher.data(), 16), "00112233445566778899aabbccddeeff");
    // NIST SP 800-38A F.2.6, CBC-AES256 decryption, blocks 1 and 2.
    auto k2 = Unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    auto iv2 = Unhex("000102030405060708090a0b0c0d0e0f");
    auto ct = Unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    // Two one-block calls, decrypted in place. The second block is correct only if the decryptor
    // keeps the first ciphertext block as its chaining value.
    Aes256CbcDecryptor cbc(k2.data(), iv2.data());
    cbc.Decrypt(ct.data(), 16);
    cbc.Decrypt(ct.data() + 16, 16);
    EXPECT_EQ(Hex(ct.data(), 32),
              "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
}

// Round trips a character beyond the BMP. A lone high surrogate, a truncated sequence and each
// byte of an overlong form each become one replacement character.
TEST(Utf16, RoundTripsAndReplacesInvalidInput) {
    std::u16string s = u"a\u00e9\u65e5\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");  // overlong
}

class MemoryStream : public ByteStream {
  public:
    // Each read hands out at most piece bytes, so the decoder sees short reads of the chosen size.
    MemoryStream(const std::string& s, size_t piece) : s_(s), piece_(piece) {}
    size_t Read(uint8_t* b, size_t n) override {
        // At the end s_.size() - pos_ is 0, so Read returns 0.
        n = std::min({n, s_.size() - pos_, piece_});
        std::memcpy(b, s_.data() + pos_, n);
        pos_ += n;
        return n;
    }

  private:
    std::string s_;
    size_t pos_ = 0;
    size_t piece_;
};

// Reads until a read returns 0.
std::string Drain(ByteStream& s, size_t piece) {
    std::string out;
    std::vector<uint8_t> buf(piece);
    for (;;) {
        size_t n = s.Read(buf.data(), buf.size());
        if (n == 0) return out;
        out.append(reinterpret_cast<char*>(buf.data()), n);
    }
}

// A one-file LZMA archive with a plain header: the packed stream starts right
// after the 32-byte signature header and ends where the header begins.
TEST(LzmaStream, DecodesRawStreamsFrom7zzInAnyPieceSize) {
    TempDir dir;
    // The random middle part does not compress, so the stream mixes matches with long literal
    // runs.
    const std::string text = TextData(400000, 9) + RandomData(50000, 10) + TextData(100000, 11);
    WriteFileBytes(dir.path() / "in.bin", text);
    // One LZMA coder with lc=2 and a 64 KiB dictionary, matching the properties below; header
    // compression is off.
    Run7zz(dir.path(), "a -t7z -m0=LZMA:d=64k:lc=2 -mx=9 -mhc=off in.7z in.bin");
    const std::string file = ReadFileBytes(dir.path() / "in.7z");
    ASSERT_GT(file.size(), 32u);
    uint64_t packed = 0;
    // Reads the 8-byte little-endian value at offset 12, taken as the distance from the end of the
    // 32-byte header to where the header begins, which is the packed stream's length.
    for (int i = 7; i >= 0; --i) packed = (packed << 8) | uint8_t(file[12 + i]);
    // The first property byte works out to 2 + 9 * 10 = 92. The next four bytes hold 65,536, low
    // byte first.
    const std::string stream = file.substr(32, packed);
    // Properties: lc=2, lp=0, pb=2 -> 2 + 9 * (0 + 5 * 2); dictionary 64 KiB.
    const std::vector<uint8_t> props{2 + 45 * 2, 0x00, 0x00, 0x01, 0x00};
    // Piece sizes run from single bytes up to 1 MiB, so refills fall at every kind of boundary.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(piece);
        // The expected unpacked size tells the stream where to stop.
        LzmaStream s(std::make_unique<MemoryStream>(stream, piece), props, text.size());
        EXPECT_EQ(Drain(s, piece), text);
    }
    // Truncated input is a data error, never garbage or a hang.
    LzmaStream cut(std::make_unique<MemoryStream>(stream.substr(0, stream.size() / 2), 4096), props,
                   text.size());
    // Half the stream cannot yield the promised size.
    EXPECT_THROW(Drain(cut, 4096), ArchiveError);
}

// Each byte adds the byte two positions back, and history carries across calls. The first two
// bytes stay 1 and 2; then 1+1=2, 1+2=3, 1+2=3 and 1+3=4.
TEST(Filters, DeltaAddsTheByteAtTheDistance) {
    DeltaFilter f(2);
    uint8_t d[6] = {1, 2, 1, 1, 1, 1};
    f.Convert(d, 3);
    f.Convert(d + 3, 3);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 6), (std::vector<uint8_t>{1, 2, 2, 3, 3, 4}));
}

}  // namespace
}  // namespace qv::sevenzip::test
