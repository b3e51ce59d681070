// Reversible filters that run before LZMA: x86 and ARM64 branch conversion,
// delta, and the four-stream x86 BCJ2 decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ByteStream.h"

namespace qv::sevenzip {

// A filter converts a buffer in place and answers how many leading bytes are
// final; the rest comes again with more data (or as it is at the stream end).
class Filter {
  public:
    virtual ~Filter() = default;
    virtual size_t Convert(uint8_t* data, size_t size) = 0;
};

class X86Filter : public Filter {
  public:
    explicit X86Filter(uint32_t startOffset = 0) : ip_(startOffset) {}
    size_t Convert(uint8_t* data, size_t size) override;

  private:
    uint32_t ip_;
    uint32_t mask_ = 0;  // opcodes among the 3 bytes before the next position
};

class Arm64Filter : public Filter {
  public:
    explicit Arm64Filter(uint32_t startOffset = 0) : pc_(startOffset) {}
    size_t Convert(uint8_t* data, size_t size) override;

  private:
    uint32_t pc_;
};

class DeltaFilter : public Filter {
  public:
    explicit DeltaFilter(unsigned distance) : distance_(uint8_t(distance)) {}
    size_t Convert(uint8_t* data, size_t size) override;

  private:
    uint8_t distance_;  // 1..256, where 256 is stored as 0
    uint8_t pos_ = 0;
    uint8_t history_[256] = {};
};

// Runs a filter over a pull stream.
class FilterStream : public ByteStream {
  public:
    FilterStream(ByteStreamPtr source, std::unique_ptr<Filter> filter);
    size_t Read(uint8_t* buffer, size_t size) override;

  private:
    ByteStreamPtr source_;
    std::unique_ptr<Filter> filter_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0, converted_ = 0, end_ = 0;
    bool sourceEnded_ = false;
};

// x86 BCJ2: main stream, call targets, jump targets and a range-coded selector stream.
class Bcj2Stream : public ByteStream {
  public:
    Bcj2Stream(std::vector<ByteStreamPtr> sources, uint64_t unpackSize);
    size_t Read(uint8_t* buffer, size_t size) override;

  private:
    unsigned DecodeBit(uint16_t& prob);
    uint32_t ReadTarget(ByteReader& reader);

    std::vector<ByteStreamPtr> sources_;
    ByteReader main_, call_, jump_, rc_;
    uint64_t left_;
    uint32_t outPos_ = 0;
    uint8_t prev_ = 0;
    uint16_t probs_[258];
    uint32_t range_ = 0xFFFFFFFFu, code_ = 0;
    bool started_ = false;
    uint8_t pending_[4] = {};
    unsigned pendingPos_ = 4;
};

}  // namespace qv::sevenzip
