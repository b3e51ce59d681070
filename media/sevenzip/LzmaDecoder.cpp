/*
 * Decodes raw LZMA symbols into a circular window that starts small and doubles as output reaches
 * its end. The constructor and SetProperties size the window and the probability array, and
 * ResetState and StartRangeDecoder must run before Decode. Decode copies the range coder, state
 * and four repeat distances into locals and writes them back on return. It stops at outLimit or
 * inLimit and leaves an unfinished match in pendingLen_ for the next call. The caller then takes
 * the output and, at the window end, calls WindowFull to grow the window or wrap to its start.
 */
#include "LzmaDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__GNUC__)
#define QV_INLINE inline __attribute__((always_inline))
#define QV_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define QV_INLINE inline
#define QV_LIKELY(x) (x)
#endif

namespace qv::sevenzip {
namespace {

// Normalize shifts in one byte whenever the range drops below 2^24, so each bit reads at most one
// input byte.
constexpr uint32_t kTopValue = 1u << 24;
// Probabilities are 11-bit fractions of 2048 for bit 0. They start at 1024 and move 1/32 of the
// remaining gap toward the decoded side on each bit.
constexpr unsigned kModelBits = 11;
constexpr unsigned kModelTotal = 1u << kModelBits;
constexpr unsigned kMoveBits = 5;
constexpr uint16_t kProbInit = kModelTotal / 2;

// States 0 to 6 follow a literal and 7 to 11 follow a match or repeat; Decode splits on state < 7.
constexpr unsigned kStates = 12;
constexpr unsigned kPosStatesMax = 16;
// Position slots below 14 take their low bits from the kSpecPos trees, which cover distances below
// 128. Larger slots read direct bits and then four kAlign bits.
constexpr unsigned kEndPosModel = 14;
constexpr unsigned kFullDistances = 128;
constexpr unsigned kMatchMinLen = 2;

// Length coder: choice, choice2, 16 x 8 low, 16 x 8 mid, 256 high.
constexpr unsigned kLenChoice2 = 1;
// Each length coder is laid out as choice at 0, choice2 at 1, low trees at 2 to 129, mid trees at
// 130 to 257 and one high tree from 258, 514 entries in all.
constexpr unsigned kLenLow = 2;
constexpr unsigned kLenMid = kLenLow + kPosStatesMax * 8;
constexpr unsigned kLenHigh = kLenMid + kPosStatesMax * 8;
constexpr unsigned kLenCoderSize = kLenHigh + 256;

// Offsets of the model parts in the probability array.
constexpr unsigned kIsMatch = 0;
// Each part follows the previous one, for example kIsRep = 12 * 16 = 192. The literal coders come
// last because their count, 0x300 << (lc + lp), depends on the properties.
constexpr unsigned kIsRep = kIsMatch + kStates * kPosStatesMax;
constexpr unsigned kIsRepG0 = kIsRep + kStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kStates;
constexpr unsigned kPosSlot = kIsRep0Long + kStates * kPosStatesMax;
constexpr unsigned kSpecPos = kPosSlot + 4 * 64;
constexpr unsigned kAlign = kSpecPos + kFullDistances - kEndPosModel + 1;
constexpr unsigned kLenCoder = kAlign + 16;
constexpr unsigned kRepLenCoder = kLenCoder + kLenCoderSize;
constexpr unsigned kLiteral = kRepLenCoder + kLenCoderSize;

// The range decoder's registers, kept in locals of Decode so that they live in registers.
struct Rc {
    uint32_t range;
    uint32_t code;
    const uint8_t* in;

    // in is not checked here, so callers must leave enough input, or zero padding, after each
    // symbol.
    QV_INLINE void Normalize() {
        if (range < kTopValue) {
            range <<= 8;
            code = (code << 8) | *in++;
        }
    }
    QV_INLINE unsigned Bit(uint16_t& prob) {
        Normalize();
        uint32_t p = prob;
        // The range splits at bound in proportion to prob. Below bound is bit 0 and the range
        // shrinks to bound; otherwise it is bit 1 and both code and range drop by bound.
        uint32_t bound = (range >> kModelBits) * p;
        if (code < bound) {
            range = bound;
            prob = uint16_t(p + ((kModelTotal - p) >> kMoveBits));
            return 0;
        }
        range -= bound;
        code -= bound;
        prob = uint16_t(p - (p >> kMoveBits));
        return 1;
    }
    // The same without branches on the bit, for the hard-to-predict literal bits.
    QV_INLINE unsigned FlatBit(uint16_t& prob) {
        Normalize();
        const uint32_t p = prob;
        const uint32_t bound = (range >> kModelBits) * p;
        // mask is all ones for bit 1 and zero for bit 0, so range becomes range - bound or bound,
        // and code loses bound only for bit 1, exactly as in Bit.
        const uint32_t bit = code >= bound;
        const uint32_t mask = 0u - bit;
        range = (bound & ~mask) | ((range - bound) & mask);
        code -= bound & mask;
        prob = uint16_t(bit ? p - (p >> kMoveBits) : p + ((kModelTotal - p) >> kMoveBits));
        return bit;
    }
    // Bit tree of n bits, most significant first; answers the value in [0, 2^n).
    template <unsigned N>
    QV_INLINE unsigned Tree(uint16_t* probs) {
        // probs[1 .. 2^N - 1] form the tree, and the leading 1 in m is removed at the end. For N =
        // 3 and bits 1, 0, 1, m goes 1, 3, 6, 13 and the answer is 13 - 8 = 5.
        unsigned m = 1;
        for (unsigned i = 0; i < N; ++i) m = (m << 1) | Bit(probs[m]);
        return m - (1u << N);
    }
    // Bit tree read least significant bit first.
    QV_INLINE unsigned ReverseTree(uint16_t* probs, unsigned bits) {
        // The walk through probs is the same as in Tree, but the first bit lands in bit 0 of
        // value. Bits 1, 1, 0 answer 3, where Tree would answer 6.
        unsigned m = 1, value = 0;
        for (unsigned i = 0; i < bits; ++i) {
            unsigned b = Bit(probs[m]);
            m = (m << 1) | b;
            value |= b << i;
        }
        return value;
    }
    QV_INLINE uint32_t Direct(unsigned bits) {
        // These bits have a fixed probability of one half. When code was below the halved range,
        // the subtraction wraps, code >> 31 gives an all-ones mask, code is restored and a 0 bit
        // is added; otherwise a 1 bit is added. The do-while needs bits of at least 1.
        uint32_t value = 0;
        do {
            Normalize();
            range >>= 1;
            code -= range;
            uint32_t mask = 0u - (code >> 31);
            code += range & mask;
            value = (value << 1) + (mask + 1);
        } while (--bits);
        return value;
    }
    QV_INLINE unsigned Length(uint16_t* coder, unsigned posState) {
        // Answers 0 to 7 from a low tree chosen by posState, 8 to 15 from a mid tree, or 16 to 271
        // from the shared high tree. Decode adds kMatchMinLen, giving match lengths 2 to 273.
        if (Bit(coder[0]) == 0) return Tree<3>(coder + kLenLow + posState * 8);
        if (Bit(coder[kLenChoice2]) == 0) return 8 + Tree<3>(coder + kLenMid + posState * 8);
        return 16 + Tree<8>(coder + kLenHigh);
    }
};

#if defined(__linux__)
// A large window is read at random places; transparent huge pages spare most
// of the TLB misses of those reads.
void AdviseHugePages([[maybe_unused]] uint8_t* p, [[maybe_unused]] size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only whole 2 MiB pages inside the block are advised: begin rounds up and end rounds down to
    // a 2 MiB boundary. A block holding no such page gets no call.
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}
#endif

// Grows a window keeping its content; Linux moves the pages instead of copying them.
uint8_t* GrowWindow(uint8_t* old, size_t oldSize, size_t size) {
#if defined(__linux__)
    // If the call fails, bad_alloc is thrown and the old block stays mapped, just as realloc below
    // leaves it allocated.
    void* p = old ? mremap(old, oldSize, size, MREMAP_MAYMOVE)
                  : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    AdviseHugePages(static_cast<uint8_t*>(p), size);
    return static_cast<uint8_t*>(p);
#else
    (void)oldSize;
    void* p = std::realloc(old, size);
    if (!p) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
#endif
}

// Frees a block from either scheme of GrowWindow; only munmap needs the size.
void ReleaseWindow(uint8_t* p, [[maybe_unused]] size_t size) {
    if (!p) return;
#if defined(__linux__)
    munmap(p, size);
#else
    std::free(p);
#endif
}

}  // namespace

LzmaDecoder::LzmaDecoder(uint64_t maxWindow) {
    // Whole multiples of 16 keep the window position congruent to the stream
    // position for the position-dependent contexts (pb, lp <= 4).
    uint64_t size = std::max<uint64_t>(maxWindow, 16);
    // Rounds up to a multiple of 16: maxWindow 100 gives 112, and 0 gives 16 after the max above.
    size = (size + 15) & ~uint64_t(15);
    // The cap stops the doubling in WindowFull from overflowing size_t and keeps the size a
    // multiple of 16.
    if (size > SIZE_MAX / 2) size = (SIZE_MAX / 2) & ~size_t(15);
    maxWindow_ = size_t(size);
    // The first window is at most 1 MiB. Each later size is a doubling capped by maxWindow_, so
    // every window size stays a multiple of 16.
    Resize(std::min<size_t>(maxWindow_, size_t(1) << 20));
}

LzmaDecoder::~LzmaDecoder() {
    ReleaseWindow(window_, windowSize_);
}

// If GrowWindow throws, window_ and windowSize_ keep the old block, and the destructor still
// releases it with the matching size.
void LzmaDecoder::Resize(size_t size) {
    // The new part stays uninitialized: the decoder reads only bytes it wrote
    // since the last dictionary reset (every distance is checked against them).
    window_ = GrowWindow(window_, windowSize_, size);
    windowSize_ = size;
}

void LzmaDecoder::SetProperties(unsigned lc, unsigned lp, unsigned pb) {
    lc_ = lc;
    lp_ = lp;
    pb_ = pb;
    // New entries are zero, so ResetState must fill them before the next Decode. For example, lc =
    // 3 and lp = 0 give 0x300 << 3 = 6144 literal probabilities.
    probs_.resize(kLiteral + (size_t(0x300) << (lc + lp)));
}

void LzmaDecoder::ResetDictionary() {
    // With full_ false, every distance is limited to the bytes written after this point; a match
    // left pending from before is dropped.
    pos_ = 0;
    full_ = false;
    pendingLen_ = 0;
}

void LzmaDecoder::ResetState() {
    std::fill(probs_.begin(), probs_.end(), kProbInit);
    state_ = 0;
    reps_[0] = reps_[1] = reps_[2] = reps_[3] = 0;
    pendingLen_ = 0;
}

bool LzmaDecoder::StartRangeDecoder(const uint8_t* in) {
    range_ = 0xFFFFFFFFu;
    // Byte 0 must be zero, and bytes 1 to 4 form code big-endian. A code of 0xFFFFFFFF cannot lie
    // below the starting range, so it is rejected.
    code_ = uint32_t(in[1]) << 24 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 8 | in[4];
    return in[0] == 0 && code_ != 0xFFFFFFFFu;
}

void LzmaDecoder::WindowFull() {
    if (pos_ != windowSize_) return;
    // Once full_ is set, distances can reach back past position 0 into the window end. Growing
    // then would put unwritten bytes in that reach, so growth is allowed only before the first
    // wrap.
    if (!full_ && windowSize_ < maxWindow_) {
        Resize(std::min(maxWindow_, windowSize_ * 2));
        return;
    }
    // After the wrap, each new byte overwrites the oldest one, and full_ lets distances reach
    // around the end.
    pos_ = 0;
    full_ = true;
}

LzmaDecoder::Result LzmaDecoder::Decode(const uint8_t*& inRef, const uint8_t* inLimit,
                                        size_t outLimit) {
    uint8_t* const win = window_;
    const size_t winSize = windowSize_;
    uint16_t* const probs = probs_.data();
    // pb = 2 gives posState = pos & 3; lp works the same way for the literal context.
    const unsigned pbMask = (1u << pb_) - 1;
    const unsigned lpMask = (1u << lp_) - 1;
    const unsigned lc = lc_;
    size_t pos = pos_;
    // full never changes inside Decode, because wrapping happens only in WindowFull between calls,
    // so it is not written back.
    bool full = full_;
    unsigned state = state_;
    uint32_t rep0 = reps_[0], rep1 = reps_[1], rep2 = reps_[2], rep3 = reps_[3];
    Result result = Result::Ok;

    // Copies len bytes from distance rep0 + 1; the part beyond outLimit stays pending.
    // Short inline copies: most matches are a few bytes long.
    auto copyMatch = [&](uint32_t len) {
        // The destination never wraps, since pos + n stays within outLimit, which is at most the
        // window size.
        size_t n = std::min<size_t>(len, outLimit - pos);
        pendingLen_ = len - uint32_t(n);
        const size_t dist = size_t(rep0) + 1;
        // When pos is below the distance, the source lies near the window end past the wrap. For
        // example, winSize 64, pos 3 and dist 5 give src 62.
        size_t src = pos >= dist ? pos - dist : pos + winSize - dist;
        uint8_t* d = win + pos;
        pos += n;
        if (src + n <= winSize) {
            const uint8_t* s = win + src;
            size_t i = 0;
            // Eight bytes at a time when a block never reads what it writes.
            if (s > d || dist >= 16) {
                for (; i + 8 <= n; i += 8) {
                    uint64_t block;
                    std::memcpy(&block, s + i, 8);
                    std::memcpy(d + i, &block, 8);
                }
            }
            // This loop finishes the tail and handles short distances, where the copy repeats its
            // own output; dist 1 fills all n bytes with one byte.
            for (; i < n; ++i) d[i] = s[i];
            return;
        }
        // The source crosses the window end, so it is copied in runs that restart at 0.
        while (n) {
            size_t run = std::min(n, winSize - src);
            for (size_t i = 0; i < run; ++i) d[i] = win[src + i];
            d += run;
            n -= run;
            src += run;
            if (src == winSize) src = 0;
        }
    };

    // A match cut at the previous outLimit resumes first, still at distance rep0 + 1.
    if (pendingLen_ && pos < outLimit) copyMatch(pendingLen_);

    Rc rc{range_, code_, inRef};
    while (pos < outLimit && rc.in < inLimit) {
        const unsigned posState = unsigned(pos) & pbMask;
        // The isMatch context is state * 16 + posState.
        if (rc.Bit(probs[kIsMatch + (state << 4) + posState]) == 0) {
            // The previous byte is the last window byte after a wrap, and zero at the start of a
            // dictionary.
            unsigned prev = pos ? win[pos - 1] : (full ? win[winSize - 1] : 0);
            uint16_t* lit =
                probs + kLiteral + 0x300 * (((unsigned(pos) & lpMask) << lc) + (prev >> (8 - lc)));
            unsigned sym = 1;
            // After a literal, the byte is a plain 8-bit tree; sym keeps a leading 1 until it
            // reaches 0x100 to 0x1FF.
            if (state < 7) {
                do sym = (sym << 1) | rc.FlatBit(lit[sym]);
                while (sym < 0x100);
                // States 0 to 3 go to 0, 4 to 6 go down by 3.
                state = state < 4 ? 0 : state - 3;
            } else {
                // After a match, the literal is coded against the byte at distance rep0 + 1. Its
                // bits pick the probabilities at 0x100 or 0x200 plus sym.
                size_t src = pos > rep0 ? pos - rep0 - 1 : pos + winSize - rep0 - 1;
                if (src >= winSize) {
                    result = Result::Error;
                    break;
                }
                unsigned match = win[src];
                do {
                    unsigned matchBit = (match >> 7) & 1;
                    match <<= 1;
                    unsigned b = rc.Bit(lit[((1 + matchBit) << 8) + sym]);
                    sym = (sym << 1) | b;
                    // Once a decoded bit differs from the match byte, the remaining bits use the
                    // plain tree at lit[sym].
                    if (matchBit != b) break;
                } while (sym < 0x100);
                while (sym < 0x100) sym = (sym << 1) | rc.Bit(lit[sym]);
                // States 7 to 9 become 4 to 6, and 10 and 11 become 4 and 5.
                state = state < 10 ? state - 3 : state - 6;
            }
            win[pos++] = uint8_t(sym);
            continue;
        }
        // Every match or repeat needs at least one byte already in the window.
        if (!full && pos == 0) {
            result = Result::Error;
            break;
        }
        unsigned len;
        if (rc.Bit(probs[kIsRep + state]) == 0) {
            len = rc.Length(probs + kLenCoder, posState);
            state = state < 7 ? 7 : 10;
            // The slot tree is chosen by match length: 0 to 2 for lengths 2 to 4, and 3 for length
            // 5 and up.
            const unsigned lenState = len < 3 ? len : 3;
            const unsigned slot = rc.Tree<6>(probs + kPosSlot + lenState * 64);
            uint32_t dist = slot;
            if (slot >= 4) {
                // For slot 9, direct is 3 and the base is 3 << 3 = 24, so three reverse bits give
                // distances 24 to 31.
                const unsigned direct = (slot >> 1) - 1;
                dist = (2u | (slot & 1)) << direct;
                if (slot < kEndPosModel) {
                    // The trees for each slot start at dist - slot inside kSpecPos, so each slot
                    // gets its own small tree.
                    dist += rc.ReverseTree(probs + kSpecPos + dist - slot, direct);
                } else {
                    // Direct bits fill the distance above its four lowest bits, and the kAlign
                    // tree supplies those four bits.
                    dist += rc.Direct(direct - 4) << 4;
                    dist += rc.ReverseTree(probs + kAlign, 4);
                    if (dist == 0xFFFFFFFFu) {
                        result = Result::EndMarker;
                        break;
                    }
                }
            }
            // A new distance pushes the other three down, and the oldest is lost.
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = dist;
        } else {
            if (rc.Bit(probs[kIsRepG0 + state]) == 0) {
                // A short repeat copies one byte from rep0. It is bounds-checked here because it
                // skips the check before copyMatch.
                if (rc.Bit(probs[kIsRep0Long + (state << 4) + posState]) == 0) {
                    if (rep0 >= (full ? winSize : pos)) {
                        result = Result::Error;
                        break;
                    }
                    state = state < 7 ? 9 : 11;
                    size_t src = pos > rep0 ? pos - rep0 - 1 : pos + winSize - rep0 - 1;
                    win[pos] = win[src];
                    ++pos;
                    continue;
                }
            } else {
                // The chosen distance moves to the front and the ones before it shift down one
                // place; choosing rep2 gives rep2, rep0, rep1, rep3.
                uint32_t dist;
                if (rc.Bit(probs[kIsRepG1 + state]) == 0) {
                    dist = rep1;
                } else {
                    if (rc.Bit(probs[kIsRepG2 + state]) == 0) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = rc.Length(probs + kRepLenCoder, posState);
            state = state < 7 ? 8 : 11;
        }
        // Distance rep0 + 1 must not exceed the bytes written since the reset: pos before the
        // first wrap, the whole window after it.
        if (rep0 >= (full ? winSize : pos)) {
            result = Result::Error;
            break;
        }
        copyMatch(len + kMatchMinLen);
    }

    // The locals go back to the members so that the next call resumes the same symbol stream.
    range_ = rc.range;
    code_ = rc.code;
    inRef = rc.in;
    pos_ = pos;
    state_ = state;
    reps_[0] = rep0;
    reps_[1] = rep1;
    reps_[2] = rep2;
    reps_[3] = rep3;
    return result;
}

}  // namespace qv::sevenzip
