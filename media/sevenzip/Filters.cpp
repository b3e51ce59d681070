/*
 * Implements the filters that undo x86, ARM64 and delta encoding, and the two streams that apply
 * them. FilterStream fills a 64 KiB buffer from its source, lets a Filter convert what it can and
 * hands out only converted bytes. Unconverted tail bytes move to the front and are retried after
 * more input arrives. Bcj2Stream merges four sources: main bytes, call targets, jump targets, and
 * a range-coded stream of flags that says which branch opcodes carry a target.
 */
#include "Filters.h"

#include <algorithm>
#include <cstring>

#include "ArchiveError.h"

namespace qv::sevenzip {
namespace {

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The top byte of a converted x86 address is 0x00 or 0xFF.
bool IsAddressTop(uint8_t b) {
    return b == 0 || b == 0xFF;
}

}  // namespace

size_t X86Filter::Convert(uint8_t* data, size_t size) {
    // For a mask of recent opcode bytes: may a conversion happen, and which byte
    // of the operand (counted from its top) must then not look like an address top.
    static constexpr bool kMaskAllows[8] = {true, true, true, false, true, false, false, false};
    static constexpr unsigned kMaskByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    // Fewer than five bytes cannot hold an opcode with its 4-byte operand; answering 0 makes
    // FilterStream wait for more input.
    if (size < 5) return 0;
    const size_t limit = size - 4;
    uint32_t mask = mask_;
    size_t lastOpcode = size_t(0) - 1;  // position of the last opcode seen (-1: just before data)
    size_t i = 0;
    for (;;) {
        while (i < limit && (data[i] & 0xFE) != 0xE8) ++i;
        if (i >= limit) break;
        const size_t gap = i - lastOpcode;
        if (gap > 3) {
            mask = 0;
        } else {
            // Ages the bit record of recent opcodes by the distance since the last one and drops
            // bits older than three bytes.
            mask = (mask << (gap - 1)) & 7;
            if (mask != 0 && (!kMaskAllows[mask] || IsAddressTop(data[i + 4 - kMaskByte[mask]]))) {
                lastOpcode = i;
                mask = ((mask << 1) & 7) | 1;
                ++i;
                continue;
            }
        }
        lastOpcode = i;
        if (!IsAddressTop(data[i + 4])) {
            mask = ((mask << 1) & 7) | 1;
            ++i;
            continue;
        }
        uint32_t value = LoadLe32(data + i + 1);
        uint32_t target;
        for (;;) {
            // Turns the absolute address back into a relative one by subtracting the position
            // after the 5-byte instruction: with ip_ 0, i 16 and value 0x1000, the result is
            // 0x1000 - 21 = 0x0FEB.
            target = value - (ip_ + 5 + uint32_t(i));
            if (mask == 0) break;
            const unsigned shift = kMaskByte[mask] * 8;
            if (!IsAddressTop(uint8_t(target >> (24 - shift)))) break;
            value = target ^ ((1u << (32 - shift)) - 1);
        }
        // Keeps 25 bits and sign-extends bit 24, so the stored operand again has a top byte of
        // 0x00 or 0xFF.
        target &= 0x01FFFFFF;
        if (target & 0x01000000) target |= 0xFF000000u;
        StoreLe32(data + i + 1, target);
        i += 5;
    }
    const size_t gap = i - lastOpcode;
    // Carries the opcode record and position into the next call; bytes from i on go back to
    // FilterStream unconverted.
    mask_ = gap > 3 ? 0 : (mask << (gap - 1)) & 7;
    ip_ += uint32_t(i);
    return i;
}

size_t Arm64Filter::Convert(uint8_t* data, size_t size) {
    size &= ~size_t(3);
    for (size_t i = 0; i < size; i += 4) {
        uint32_t instr = LoadLe32(data + i);
        const uint32_t pc = pc_ + uint32_t(i);
        if ((instr >> 26) == 0x25) {  // BL
            instr = 0x94000000u | ((instr - (pc >> 2)) & 0x03FFFFFFu);
        } else if ((instr & 0x9F000000u) == 0x90000000u) {  // ADRP
            const uint32_t page = ((instr >> 29) & 3) | ((instr >> 3) & 0x001FFFFCu);
            if ((page + 0x00020000u) & 0x001C0000u) continue;  // only +/-512 MiB is converted
            const uint32_t dest = page - (pc >> 12);
            instr &= 0x9000001Fu;
            instr |= (dest & 3) << 29;
            instr |= (dest & 0x0003FFFCu) << 3;
            // Fills immediate bits 21 to 23 with bit 17 of the page delta, which sign-extends the
            // converted value.
            instr |= (0u - (dest & 0x00020000u)) & 0x00E00000u;
        } else {
            continue;
        }
        StoreLe32(data + i, instr);
    }
    pc_ += uint32_t(size);
    return size;
}

size_t DeltaFilter::Convert(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // Each output byte adds the output byte distance_ positions back; the uint8_t casts wrap
        // the history index within 256 entries.
        uint8_t b = uint8_t(data[i] + history_[uint8_t(pos_ - distance_)]);
        history_[pos_++] = b;
        data[i] = b;
    }
    return size;
}

FilterStream::FilterStream(ByteStreamPtr source, std::unique_ptr<Filter> filter)
    : source_(std::move(source)), filter_(std::move(filter)), buffer_(size_t(1) << 16) {}

size_t FilterStream::Read(uint8_t* buffer, size_t size) {
    while (start_ == converted_) {
        std::memmove(buffer_.data(), buffer_.data() + converted_, end_ - converted_);
        end_ -= converted_;
        start_ = converted_ = 0;
        while (!sourceEnded_ && end_ < buffer_.size()) {
            size_t n = source_->Read(buffer_.data() + end_, buffer_.size() - end_);
            if (n == 0) sourceEnded_ = true;
            end_ += n;
        }
        converted_ = filter_->Convert(buffer_.data(), end_);
        // At the end of the source the filter cannot wait for more bytes, so the rest is passed on
        // as it stands.
        if (sourceEnded_) converted_ = end_;  // a short tail passes unchanged
        if (converted_ == 0) return 0;
    }
    size_t n = std::min(size, converted_ - start_);
    std::memcpy(buffer, buffer_.data() + start_, n);
    start_ += n;
    return n;
}

Bcj2Stream::Bcj2Stream(std::vector<ByteStreamPtr> sources, uint64_t unpackSize)
    : sources_(std::move(sources)),
      main_(*sources_.at(0)),
      call_(*sources_.at(1), 1 << 12),
      jump_(*sources_.at(2), 1 << 12),
      rc_(*sources_.at(3), 1 << 12),
      left_(unpackSize) {
    // All probabilities start at 1024, half of the 2048 scale that DecodeBit's 11-bit shift uses.
    std::fill(std::begin(probs_), std::end(probs_), uint16_t(1024));
}

unsigned Bcj2Stream::DecodeBit(uint16_t& prob) {
    if (range_ < (1u << 24)) {
        int b = rc_.Next();
        if (b < 0) Fail(ErrorKind::DataError, "BCJ2 stream truncated");
        range_ <<= 8;
        code_ = (code_ << 8) | uint32_t(b);
    }
    uint32_t bound = (range_ >> 11) * prob;
    if (code_ < bound) {
        range_ = bound;
        prob = uint16_t(prob + ((2048 - prob) >> 5));
        return 0;
    }
    range_ -= bound;
    code_ -= bound;
    prob = uint16_t(prob - (prob >> 5));
    return 1;
}

uint32_t Bcj2Stream::ReadTarget(ByteReader& reader) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        int b = reader.Next();
        if (b < 0) Fail(ErrorKind::DataError, "BCJ2 stream truncated");
        v = (v << 8) | uint32_t(b);
    }
    return v;
}

size_t Bcj2Stream::Read(uint8_t* buffer, size_t size) {
    if (!started_) {
        // The range decoder is primed with five bytes of the rc stream, read on the first Read.
        for (int k = 0; k < 5; ++k) {
            int b = rc_.Next();
            if (b < 0) Fail(ErrorKind::DataError, "BCJ2 stream truncated");
            code_ = (code_ << 8) | uint32_t(b);
        }
        started_ = true;
    }
    size_t n = 0;
    while (n < size && left_ > 0) {
        if (pendingPos_ < 4) {
            buffer[n++] = pending_[pendingPos_++];
            ++outPos_;
            --left_;
            continue;
        }
        int next = main_.Next();
        if (next < 0) Fail(ErrorKind::DataError, "BCJ2 stream truncated");
        const uint8_t b = uint8_t(next);
        buffer[n++] = b;
        ++outPos_;
        --left_;
        // E8, E9 and 0F 8x are the opcodes that may carry a target; the last byte of the output
        // never does.
        const bool isJump = (b & 0xFE) == 0xE8 || (prev_ == 0x0F && (b & 0xF0) == 0x80);
        if (!isJump || left_ == 0) {
            prev_ = b;
            continue;
        }
        // E8 takes a probability selected by the previous byte, while E9 and the 0F 8x form each
        // have one of their own.
        uint16_t& prob = b == 0xE8 ? probs_[prev_] : b == 0xE9 ? probs_[256] : probs_[257];
        if (DecodeBit(prob) == 0) {
            prev_ = b;
            continue;
        }
        // The target is stored big-endian in its source. Subtracting the address after the operand
        // makes it relative again, and its four bytes are then emitted from pending_.
        const uint32_t dest = ReadTarget(b == 0xE8 ? call_ : jump_) - (outPos_ + 4);
        StoreLe32(pending_, dest);
        pendingPos_ = 0;
        prev_ = uint8_t(dest >> 24);
    }
    return n;
}

}  // namespace qv::sevenzip
