// What the reader knows about an archive after reading its headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::sevenzip {

// Method ids as the archive stores them, read as one big-endian number.
enum MethodId : uint64_t {
    kMethodCopy = 0x00,
    kMethodDelta = 0x03,
    kMethodArm64 = 0x0A,
    kMethodLzma2 = 0x21,
    kMethodLzma = 0x030101,
    kMethodBcj = 0x03030103,
    kMethodBcj2 = 0x0303011B,
    kMethodAes = 0x06F10701,
};

struct Coder {
    uint64_t method = 0;
    std::vector<uint8_t> props;
    uint32_t numInStreams = 1;
    uint32_t firstInStream = 0;  // index of its first input among the folder's inputs
};

struct BindPair {
    uint32_t inIndex;   // a coder input of the folder ...
    uint32_t outIndex;  // ... fed by the output of this coder
};

// A folder: a graph of coders that turns one or more packed streams into one output.
struct Folder {
    std::vector<Coder> coders;
    std::vector<BindPair> bindPairs;
    std::vector<uint32_t> packedInputs;  // folder inputs fed by packed streams, in pack order
    std::vector<uint64_t> unpackSizes;   // output size of each coder
    std::optional<uint32_t> crc;
    uint32_t mainCoder = 0;  // the coder whose output is the folder's output
    uint32_t firstPackStream = 0;
    uint32_t numSubstreams = 1;

    uint64_t UnpackSize() const { return unpackSizes[mainCoder]; }
    bool Encrypted() const;
};

constexpr uint32_t kNoFolder = 0xFFFFFFFFu;

struct Entry {
    std::u16string name;
    uint64_t size = 0;
    bool hasStream = false;
    bool isDirectory = false;
    bool isAnti = false;
    std::optional<uint32_t> crc;
    std::optional<uint64_t> modified;  // FILETIME: 100 ns units since 1601
    std::optional<uint32_t> attributes;
    uint32_t folder = kNoFolder;
};

}  // namespace qv::sevenzip
