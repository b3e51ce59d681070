// The two stream shapes of the reader: random access to the archive file
// (InFile) and sequential pull streams (ByteStream) through which a folder's
// coders are chained. A pull stream returns 0 only at its end; errors throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qv::sevenzip {

class InFile {
  public:
    virtual ~InFile() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly size bytes at offset or throws (truncated or unreadable file).
    virtual void ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Up to size bytes (size > 0); 0 means the stream has ended.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
    // Like Read, but may point data into the stream's own buffer instead of
    // copying (valid until the next call); otherwise it reads into scratch.
    virtual size_t View(const uint8_t*& data, size_t size, std::vector<uint8_t>& scratch) {
        if (scratch.size() < size) scratch.resize(size);
        data = scratch.data();
        return Read(scratch.data(), size);
    }

  protected:
    // Read for streams whose View points into their own buffer: one copy out of it.
    size_t ReadThroughView(uint8_t* buffer, size_t size) {
        const uint8_t* data = nullptr;
        std::vector<uint8_t> none;
        const size_t n = View(data, size, none);
        if (n) std::memcpy(buffer, data, n);
        return n;
    }
};

using ByteStreamPtr = std::unique_ptr<ByteStream>;

// Reads until size bytes arrived or the stream ended; answers the count read.
size_t ReadFully(ByteStream& stream, uint8_t* buffer, size_t size);

// An archive held in memory (decoded headers, fuzzing, tests).
class MemoryInFile : public InFile {
  public:
    MemoryInFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override;

  private:
    const uint8_t* data_;
    size_t size_;
};

// One packed stream: a byte range of the archive file.
class PackStream : public ByteStream {
  public:
    PackStream(InFile& file, uint64_t offset, uint64_t size)
        : file_(file), offset_(offset), left_(size) {}
    size_t Read(uint8_t* buffer, size_t size) override;

  private:
    InFile& file_;
    uint64_t offset_;
    uint64_t left_;
};

// A stream of exactly `size` bytes of another stream; a shorter source is a data error.
class LimitedStream : public ByteStream {
  public:
    LimitedStream(ByteStreamPtr source, uint64_t size) : source_(std::move(source)), left_(size) {}
    size_t Read(uint8_t* buffer, size_t size) override;
    size_t View(const uint8_t*& data, size_t size, std::vector<uint8_t>& scratch) override;

  private:
    ByteStreamPtr source_;
    uint64_t left_;
};

// Buffered byte-wise reading from a pull stream, for the coders that read single bytes.
class ByteReader {
  public:
    explicit ByteReader(ByteStream& source, size_t bufferSize = 1 << 16)
        : source_(source), buffer_(bufferSize) {}
    // Next byte, or -1 at the end of the stream.
    int Next() {
        if (pos_ == end_ && !Refill()) return -1;
        return buffer_[pos_++];
    }

  private:
    bool Refill();
    ByteStream& source_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

}  // namespace qv::sevenzip
