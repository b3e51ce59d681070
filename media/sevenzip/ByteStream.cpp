/*
 * Implements the out-of-line reads of the stream types. Each read clamps the request to the bytes
 * its range still holds and answers 0 once they are spent, while LimitedStream turns an early end
 * of its source into a data error.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>

#include "ArchiveError.h"

namespace qv::sevenzip {

// A single Read may answer fewer bytes than asked, so this loops; a count below size means the
// stream ended.
size_t ReadFully(ByteStream& stream, uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        size_t n = stream.Read(buffer + done, size - done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

void MemoryInFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Compares size with the room left instead of adding, so offset + size cannot overflow: with
    // size_ 100, offset 90 and size 20 it fails.
    if (offset > size_ || size > size_ - offset)
        Fail(ErrorKind::Corrupt, "read past the archive end");
    if (size) std::memcpy(buffer, data_ + offset, size);
}

size_t PackStream::Read(uint8_t* buffer, size_t size) {
    size_t n = size_t(std::min<uint64_t>(size, left_));
    if (n == 0) return 0;
    file_.ReadAt(offset_, buffer, n);
    offset_ += n;
    left_ -= n;
    return n;
}

size_t LimitedStream::Read(uint8_t* buffer, size_t size) {
    size_t n = size_t(std::min<uint64_t>(size, left_));
    if (n == 0) return 0;
    n = source_->Read(buffer, n);
    if (n == 0) Fail(ErrorKind::DataError, "coder output ends early");
    left_ -= n;
    return n;
}

size_t LimitedStream::View(const uint8_t*& data, size_t size, std::vector<uint8_t>& scratch) {
    size_t n = size_t(std::min<uint64_t>(size, left_));
    if (n == 0) return 0;
    n = source_->View(data, n, scratch);
    if (n == 0) Fail(ErrorKind::DataError, "coder output ends early");
    left_ -= n;
    return n;
}

bool ByteReader::Refill() {
    end_ = source_.Read(buffer_.data(), buffer_.size());
    pos_ = 0;
    return end_ != 0;
}

}  // namespace qv::sevenzip
