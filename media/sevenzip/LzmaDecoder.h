// The LZMA decoding core shared by the LZMA and LZMA2 streams: range decoder,
// probability model and a circular output window. The window grows with the
// data actually decoded, up to the dictionary size, so its memory never
// follows an unverified size from a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::sevenzip {

class LzmaDecoder {
  public:
    // Most input bytes that one symbol can consume; callers decode a symbol only
    // when this many bytes (or the zero padding after the true end) follow.
    static constexpr size_t kMaxSymbolBytes = 64;

    enum class Result { Ok, EndMarker, Error };

    // maxWindow: dictionary size, already limited by the caller to the output size.
    explicit LzmaDecoder(uint64_t maxWindow);
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // lc <= 8, lp <= 4, pb <= 4 (checked by the callers).
    void SetProperties(unsigned lc, unsigned lp, unsigned pb);
    // Forgets the window content; the caller has taken all output.
    void ResetDictionary();
    // Fresh probabilities, state and repeat distances.
    void ResetState();
    // Reads the 5 start bytes of a range-coded run; false if they are invalid.
    bool StartRangeDecoder(const uint8_t* in);

    // Decodes symbols while in < inLimit and the window position is below outLimit
    // (outLimit <= WindowSize()). A match that crosses outLimit continues next call.
    Result Decode(const uint8_t*& in, const uint8_t* inLimit, size_t outLimit);
    // Takes n stored bytes that the caller wrote at WindowForWrite() + Pos()
    // (an uncompressed LZMA2 chunk); n <= WindowSize() - Pos().
    void AdvanceStored(size_t n) { pos_ += n; }
    // Called when Pos() == WindowSize() and the output was taken: grows the window
    // while it is below its limit, otherwise wraps to the start.
    void WindowFull();

    const uint8_t* Window() const { return window_; }
    uint8_t* WindowForWrite() { return window_; }
    size_t Pos() const { return pos_; }
    size_t WindowSize() const { return windowSize_; }
    bool MatchPending() const { return pendingLen_ != 0; }

  private:
    void Resize(size_t size);

    // Grown without a transient second copy where the system allows (mremap on Linux).
    uint8_t* window_ = nullptr;
    size_t windowSize_ = 0;
    size_t maxWindow_;
    size_t pos_ = 0;
    bool full_ = false;  // the window has wrapped at least once since the last reset

    std::vector<uint16_t> probs_;
    unsigned lc_ = 0, lp_ = 0, pb_ = 0;
    unsigned state_ = 0;
    uint32_t reps_[4] = {0, 0, 0, 0};
    uint32_t pendingLen_ = 0;
    uint32_t range_ = 0, code_ = 0;
};

}  // namespace qv::sevenzip
