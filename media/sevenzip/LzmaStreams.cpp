/*
 * Wraps LzmaDecoder as pull streams for LZMA and LZMA2. LzmaStream reads its source into a 64 KiB
 * buffer with zero padding after the data and decodes one range-coded run up to the exact unpack
 * size. Lzma2Stream reads chunk headers byte by byte, copies stored chunks straight into the
 * window and decodes each compressed chunk from a buffer that holds it whole. Both streams hand
 * out pointers into the decoder window. They let the window grow or wrap only after every decoded
 * byte has been taken.
 */
#include "LzmaStreams.h"

#include <algorithm>
#include <cstring>

#include "ArchiveError.h"

namespace qv::sevenzip {
namespace {

// The input buffers have kPadding spare bytes after kInBuffer for the zero padding that Decode may
// read past the end.
constexpr size_t kInBuffer = size_t(1) << 16;
constexpr size_t kPadding = LzmaDecoder::kMaxSymbolBytes;

uint64_t WindowFor(uint64_t dict, uint64_t unpackSize) {
    // Output smaller than the dictionary needs no larger window, so the size is capped by
    // unpackSize.
    if (dict > kMaxDictionary) Fail(ErrorKind::Unsupported, "dictionary too large");
    return std::min(dict, unpackSize);
}

uint64_t LzmaDict(const std::vector<uint8_t>& props) {
    // props[0] packs lc, lp and pb and must be below 225; bytes 1 to 4 give the dictionary size
    // little-endian.
    if (props.size() != 5 || props[0] >= 9 * 5 * 5)
        Fail(ErrorKind::Unsupported, "bad LZMA properties");
    return uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 |
           uint32_t(props[4]) << 24;
}

uint64_t Lzma2Dict(const std::vector<uint8_t>& props) {
    if (props.size() != 1 || props[0] > 40) Fail(ErrorKind::Unsupported, "bad LZMA2 properties");
    return Lzma2DictionarySize(props[0]);
}

}  // namespace

uint64_t Lzma2DictionarySize(uint8_t prop) {
    if (prop >= 40) return 0xFFFFFFFFu;
    // Prop 0 gives 2 << 11 = 4 KiB, prop 1 gives 3 << 11 = 6 KiB and prop 18 gives 2 << 20 = 2
    // MiB; 40 stands for 0xFFFFFFFF.
    return uint64_t(2 | (prop & 1)) << (prop / 2 + 11);
}

LzmaStream::LzmaStream(ByteStreamPtr source, const std::vector<uint8_t>& props, uint64_t unpackSize)
    : source_(std::move(source)),
      decoder_(WindowFor(LzmaDict(props), unpackSize)),
      left_(unpackSize),
      in_(kInBuffer + kPadding, 0) {
    unsigned d = props[0];
    // For example, 93 gives lc 3, lp 0 and pb 2.
    decoder_.SetProperties(d % 9, (d / 9) % 5, d / 45);
    decoder_.ResetState();
}

namespace {

// Points data at decoded bytes not handed out yet (at most size); 0 when none.
size_t TakeDecoded(const LzmaDecoder& decoder, size_t& readPos, const uint8_t*& data, size_t size) {
    // The bytes between readPos and Pos() are decoded but not yet handed out; data points at them
    // inside the window.
    const size_t n = std::min(decoder.Pos() - readPos, size);
    data = decoder.Window() + readPos;
    readPos += n;
    return n;
}

}  // namespace

size_t LzmaStream::Read(uint8_t* buffer, size_t size) { return ReadThroughView(buffer, size); }

size_t LzmaStream::View(const uint8_t*& data, size_t size, std::vector<uint8_t>&) {
    for (;;) {
        if (size_t n = TakeDecoded(decoder_, readPos_, data, size)) return n;
        if (left_ == 0) return 0;
        // Reached only after every decoded byte was taken, so wrapping overwrites nothing unread.
        // readPos_ follows pos, which is 0 after a wrap and unchanged after a growth.
        if (decoder_.Pos() == decoder_.WindowSize()) {
            decoder_.WindowFull();
            readPos_ = decoder_.Pos();
        }
        DecodeSome();
    }
}

void LzmaStream::Refill() {
    // Moves the unread tail to the front before filling up to kInBuffer.
    std::memmove(in_.data(), in_.data() + inPos_, inEnd_ - inPos_);
    inEnd_ -= inPos_;
    inPos_ = 0;
    while (!sourceEnded_ && inEnd_ < kInBuffer) {
        size_t n = source_->Read(in_.data() + inEnd_, kInBuffer - inEnd_);
        if (n == 0) sourceEnded_ = true;
        inEnd_ += n;
    }
    // Once the source has ended, zeros follow the data so a final symbol can read past it.
    if (sourceEnded_) std::memset(in_.data() + inEnd_, 0, kPadding);
}

void LzmaStream::DecodeSome() {
    if (!sourceEnded_ && inEnd_ - inPos_ < kPadding) Refill();
    if (!started_) {
        if (inEnd_ - inPos_ < 5 || !decoder_.StartRangeDecoder(in_.data() + inPos_))
            Fail(ErrorKind::DataError, "bad LZMA stream start");
        inPos_ += 5;
        started_ = true;
    }
    const uint8_t* in = in_.data() + inPos_;
    const uint8_t* end = in_.data() + inEnd_;
    // While more input can come, decoding stops kPadding bytes before end. After the source ends,
    // it may start at any byte up to end and read into the padding.
    const uint8_t* limit = sourceEnded_ ? end + 1 : end - kPadding + 1;
    size_t before = decoder_.Pos();
    // The output limit is the window room, capped by the bytes still due.
    size_t outLimit = before + size_t(std::min<uint64_t>(decoder_.WindowSize() - before, left_));
    LzmaDecoder::Result r = decoder_.Decode(in, limit, outLimit);
    inPos_ = size_t(in - in_.data());
    size_t produced = decoder_.Pos() - before;
    left_ -= produced;
    if (r == LzmaDecoder::Result::Error) Fail(ErrorKind::DataError, "LZMA data error");
    // Reading past end means the symbols used padding, not data.
    if (in > end) Fail(ErrorKind::DataError, "LZMA stream truncated");
    if (r == LzmaDecoder::Result::EndMarker) {
        if (left_ != 0) Fail(ErrorKind::DataError, "LZMA stream ends early");
        return;
    }
    // No output and no input left would repeat forever, so this fails instead.
    if (produced == 0 && sourceEnded_ && in >= limit)
        Fail(ErrorKind::DataError, "LZMA stream truncated");
}

Lzma2Stream::Lzma2Stream(ByteStreamPtr source, const std::vector<uint8_t>& props,
                         uint64_t unpackSize)
    : source_(std::move(source)),
      decoder_(WindowFor(Lzma2Dict(props), unpackSize)),
      unpackSize_(unpackSize),
      chunk_(kInBuffer + kPadding, 0) {}

size_t Lzma2Stream::Read(uint8_t* buffer, size_t size) { return ReadThroughView(buffer, size); }

size_t Lzma2Stream::View(const uint8_t*& data, size_t size, std::vector<uint8_t>&) {
    for (;;) {
        if (size_t n = TakeDecoded(decoder_, readPos_, data, size)) return n;
        if (finished_) return 0;
        if (chunkLeft_ == 0) {
            if (total_ == unpackSize_) return 0;
            StartChunk();
            continue;
        }
        if (decoder_.Pos() == decoder_.WindowSize()) {
            decoder_.WindowFull();
            readPos_ = decoder_.Pos();
        }
        DecodeChunk();
    }
}

uint8_t Lzma2Stream::NextByte() {
    uint8_t b;
    if (source_->Read(&b, 1) != 1) Fail(ErrorKind::DataError, "LZMA2 stream truncated");
    return b;
}

void Lzma2Stream::StartChunk() {
    const uint8_t control = NextByte();
    if (control == 0) {
        if (total_ != unpackSize_) Fail(ErrorKind::DataError, "LZMA2 stream ends early");
        finished_ = true;
        return;
    }
    // Control 1 and 0xE0 and up reset the dictionary, and the first chunk must be one of them.
    // Each dictionary reset requires new properties.
    if (control == 1 || control >= 0xE0) {
        decoder_.ResetDictionary();
        readPos_ = 0;
        needDictReset_ = false;
        needProps_ = true;
    } else if (needDictReset_) {
        Fail(ErrorKind::DataError, "LZMA2 stream without dictionary reset");
    }
    uint32_t unpacked;
    if (control < 0x80) {
        if (control > 2) Fail(ErrorKind::DataError, "bad LZMA2 control byte");
        // Stored chunks: control 1 or 2, then the size minus 1 as two big-endian bytes.
        unpacked = (uint32_t(NextByte()) << 8) + NextByte() + 1;
        stored_ = true;
    } else {
        // Bits 0 to 4 of control are bits 16 to 20 of the unpacked size minus 1, so 0x81 FF FF
        // gives 131072. The packed size minus 1 follows in two bytes, at most 64 KiB, which fits
        // chunk_.
        unpacked = (uint32_t(control & 0x1F) << 16) + (uint32_t(NextByte()) << 8);
        unpacked += NextByte() + 1u;
        size_t packed = (size_t(NextByte()) << 8);
        packed += NextByte() + 1u;
        // Mode 0 resets nothing, 1 resets the state, 2 also reads new properties, and 3 comes with
        // the dictionary reset above.
        const unsigned mode = (control >> 5) & 3;
        if (mode >= 2) {
            unsigned d = NextByte();
            if (d >= 9 * 5 * 5) Fail(ErrorKind::DataError, "bad LZMA2 properties");
            unsigned lc = d % 9, lp = (d / 9) % 5, pb = d / 45;
            if (lc + lp > 4) Fail(ErrorKind::DataError, "bad LZMA2 properties");
            decoder_.SetProperties(lc, lp, pb);
            needProps_ = false;
        } else if (needProps_) {
            Fail(ErrorKind::DataError, "LZMA2 chunk without properties");
        }
        if (mode >= 1) decoder_.ResetState();
        if (packed < 5 || ReadFully(*source_, chunk_.data(), packed) != packed)
            Fail(ErrorKind::DataError, "LZMA2 chunk truncated");
        // Zeros after the packed bytes let Decode finish the last symbol.
        std::memset(chunk_.data() + packed, 0, kPadding);
        if (!decoder_.StartRangeDecoder(chunk_.data()))
            Fail(ErrorKind::DataError, "bad LZMA2 chunk start");
        chunkIn_ = chunk_.data() + 5;
        chunkEnd_ = chunk_.data() + packed;
        stored_ = false;
    }
    // Keeps total_ from passing unpackSize_, so the subtraction here never wraps.
    if (unpacked > unpackSize_ - total_) Fail(ErrorKind::DataError, "LZMA2 stream too long");
    chunkLeft_ = unpacked;
}

void Lzma2Stream::DecodeChunk() {
    size_t before = decoder_.Pos();
    // Each call fills at most the window room and never passes the chunk.
    size_t room = std::min<size_t>(decoder_.WindowSize() - before, chunkLeft_);
    if (stored_) {
        if (ReadFully(*source_, decoder_.WindowForWrite() + before, room) != room)
            Fail(ErrorKind::DataError, "LZMA2 chunk truncated");
        decoder_.AdvanceStored(room);
    } else {
        // An end marker, or any read past the chunk into its padding, is an error inside LZMA2.
        LzmaDecoder::Result r = decoder_.Decode(chunkIn_, chunkEnd_ + 1, before + room);
        if (r != LzmaDecoder::Result::Ok || chunkIn_ > chunkEnd_)
            Fail(ErrorKind::DataError, "LZMA2 data error");
    }
    size_t produced = decoder_.Pos() - before;
    // No progress means the chunk cannot deliver its promised size.
    if (produced == 0) Fail(ErrorKind::DataError, "LZMA2 chunk truncated");
    chunkLeft_ -= uint32_t(produced);
    total_ += produced;
    // A compressed chunk must end on a symbol boundary.
    if (chunkLeft_ == 0 && !stored_ && decoder_.MatchPending())
        Fail(ErrorKind::DataError, "LZMA2 match crosses a chunk");
}

}  // namespace qv::sevenzip
