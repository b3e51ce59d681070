// libFuzzer target: the decoders on their own. The first byte picks the decoder:
//   0 LZMA:  5 property bytes, 4-byte output size, stream
//   1 LZMA2: dictionary byte, 4-byte output size, stream
//   2 BCJ2:  4-byte output size, three 2-byte lengths (main, call, jump), the
//            three streams, then the range-coder stream
//   3 x86 BCJ, 4 ARM64, 5 Delta (next byte: distance - 1), 6 AES (32-byte key,
//   16-byte IV, data)
#include <cstring>
#include <memory>
#include <vector>

#include "AesStream.h"
#include "ArchiveError.h"
#include "Filters.h"
#include "LzmaStreams.h"

namespace {

using namespace qv::sevenzip;

// Every declared output size is reduced modulo this 4 MiB bound, so a size field of 0xFFFFFFFF
// becomes 0x3FFFFF (4194303) and no input can ask a decoder for more than that.
constexpr uint32_t kMaxOutput = 4u << 20;

// A ByteStream over a borrowed range of the fuzz input: it owns nothing, so the data must outlive
// it. Read copies at most what is left and returns 0 at the end.
class Input : public ByteStream {
  public:
    Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t Read(uint8_t* b, size_t size) override {
        size_t k = std::min(size, n_);
        std::memcpy(b, p_, k);
        p_ += k;
        n_ -= k;
        return k;
    }

  private:
    const uint8_t* p_;
    size_t n_;
};

struct Reader {
    const uint8_t* p;
    size_t n;
    // On too few bytes it returns false and leaves p, n and out untouched, so callers return
    // before using out.
    bool Take(size_t k, const uint8_t*& out) {
        if (n < k) return false;
        out = p;
        p += k;
        n -= k;
        return true;
    }
    // Little-endian: the loop runs from the last byte down, so bytes 01 02 give 0x0201. Short
    // input yields 0 and consumes nothing. k must stay at most 4 to fit the result.
    uint32_t Le(size_t k) {
        const uint8_t* q;
        if (!Take(k, q)) return 0;
        uint32_t v = 0;
        for (size_t i = k; i-- > 0;) v = (v << 8) | q[i];
        return v;
    }
    // Does not advance the reader, so it is always the last call on it.
    ByteStreamPtr Rest() { return std::make_unique<Input>(p, n); }
    // A length past the end is clamped to what is left, which then leaves the following Rest
    // empty.
    ByteStreamPtr Part(size_t k) {
        k = std::min(k, n);
        auto s = std::make_unique<Input>(p, k);
        p += k;
        n -= k;
        return s;
    }
};

// Reads until a Read returns 0 and discards the output; only the exceptions and crashes raised
// while decoding matter here.
void Drain(ByteStream& s) {
    std::vector<uint8_t> buf(1 << 16);
    while (s.Read(buf.data(), buf.size()) != 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Reader r{data + 1, size - 1};
    try {
        ByteStreamPtr s;
        // Any selector byte maps to a case. For example, 7 selects LZMA and 13 selects AES through
        // the default branch.
        switch (data[0] % 7) {
            case 0: {
                const uint8_t* props;
                if (!r.Take(5, props)) return 0;
                uint32_t out = r.Le(4) % kMaxOutput;
                s = std::make_unique<LzmaStream>(r.Rest(), std::vector<uint8_t>(props, props + 5),
                                                 out);
                break;
            }
            case 1: {
                const uint8_t* dict;
                if (!r.Take(1, dict)) return 0;
                uint32_t out = r.Le(4) % kMaxOutput;
                s = std::make_unique<Lzma2Stream>(r.Rest(), std::vector<uint8_t>{dict[0]}, out);
                break;
            }
            case 2: {
                uint32_t out = r.Le(4) % kMaxOutput;
                // Each length fits in two bytes, so it is at most 65535. A missing field reads as
                // 0 and gives an empty stream.
                size_t lens[3] = {r.Le(2), r.Le(2), r.Le(2)};
                std::vector<ByteStreamPtr> in;
                for (size_t len : lens) in.push_back(r.Part(len));
                // The fourth input is whatever follows the three parts.
                in.push_back(r.Rest());
                s = std::make_unique<Bcj2Stream>(std::move(in), out);
                break;
            }
            case 3:
                s = std::make_unique<FilterStream>(r.Rest(), std::make_unique<X86Filter>());
                break;
            case 4:
                s = std::make_unique<FilterStream>(r.Rest(), std::make_unique<Arm64Filter>());
                break;
            case 5: {
                // The distance is 1 to 256; a missing byte gives 0 + 1 = 1.
                unsigned dist = r.Le(1) + 1u;
                s = std::make_unique<FilterStream>(r.Rest(), std::make_unique<DeltaFilter>(dist));
                break;
            }
            default: {
                const uint8_t *key, *iv;
                if (!r.Take(32, key) || !r.Take(16, iv)) return 0;
                s = std::make_unique<AesStream>(r.Rest(), key, iv);
                break;
            }
        }
        Drain(*s);
    } catch (const ArchiveError&) {
    }
    return 0;
}
