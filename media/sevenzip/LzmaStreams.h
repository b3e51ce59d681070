// LZMA and LZMA2 as pull streams over their packed input.
#pragma once

#include <cstdint>
#include <vector>

#include "ByteStream.h"
#include "LzmaDecoder.h"

namespace qv::sevenzip {

// Largest dictionary the reader accepts from an archive.
constexpr uint64_t kMaxDictionary = uint64_t(1) << 30;

class LzmaStream : public ByteStream {
  public:
    // props: the 5 property bytes of the coder; unpackSize: the exact output size.
    LzmaStream(ByteStreamPtr source, const std::vector<uint8_t>& props, uint64_t unpackSize);
    size_t Read(uint8_t* buffer, size_t size) override;
    size_t View(const uint8_t*& data, size_t size, std::vector<uint8_t>& scratch) override;

  private:
    void DecodeSome();
    void Refill();

    ByteStreamPtr source_;
    LzmaDecoder decoder_;
    uint64_t left_;
    size_t readPos_ = 0;
    std::vector<uint8_t> in_;
    size_t inPos_ = 0, inEnd_ = 0;
    bool sourceEnded_ = false;
    bool started_ = false;
};

class Lzma2Stream : public ByteStream {
  public:
    // props: the one dictionary byte of the coder.
    Lzma2Stream(ByteStreamPtr source, const std::vector<uint8_t>& props, uint64_t unpackSize);
    size_t Read(uint8_t* buffer, size_t size) override;
    size_t View(const uint8_t*& data, size_t size, std::vector<uint8_t>& scratch) override;

  private:
    void StartChunk();
    void DecodeChunk();
    uint8_t NextByte();

    ByteStreamPtr source_;
    LzmaDecoder decoder_;
    uint64_t unpackSize_;
    uint64_t total_ = 0;
    size_t readPos_ = 0;
    std::vector<uint8_t> chunk_;
    const uint8_t* chunkIn_ = nullptr;
    const uint8_t* chunkEnd_ = nullptr;
    uint32_t chunkLeft_ = 0;  // output bytes still due from the current chunk
    bool stored_ = false;
    bool needDictReset_ = true;
    bool needProps_ = true;
    bool finished_ = false;
};

// The dictionary size that an LZMA2 property byte stands for.
uint64_t Lzma2DictionarySize(uint8_t prop);

}  // namespace qv::sevenzip
