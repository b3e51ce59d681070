/*
 * Reads a 7-Zip archive's start header and header into folders, packed stream locations and
 * entries, and builds decoder chains that turn a folder's packed bytes into its output.
 * ReadHeaders checks the start header and its CRCs, then hands the header bytes to HeaderParser.
 * When the header is itself encoded, the parser decodes it through BuildFolder and the loop parses
 * the result again. ParseHeader fills packs_, folders_ and entries_, which OpenFolder and
 * FolderPackedSize later use. The password is asked for lazily and only once, and each derived AES
 * key is cached by its coder properties.
 */
#include "ArchiveReader.h"

#include <algorithm>
#include <cstring>

#include "AesStream.h"
#include "ArchiveError.h"
#include "Crc32.h"
#include "Filters.h"
#include "LzmaStreams.h"

namespace qv::sevenzip {
namespace {

// The six bytes every archive starts with; byte 6 then holds the major version, which must be 0.
constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature and version take bytes 0 to 7, the start header CRC bytes 8 to 11, then the next
// header's offset, size and CRC follow at 12, 20 and 28.
constexpr size_t kSignatureHeaderSize = 32;
// Caps the coders of one folder and also the recursion depth of both graph walks.
constexpr unsigned kMaxCoders = 64;
constexpr unsigned kMaxFolderStreams = 64;
// How many encoded headers may wrap one another before the plain header is reached.
constexpr unsigned kMaxHeaderNesting = 4;

// Property ids of the header.
enum : uint64_t {
    kEnd = 0,
    kHeader = 1,
    kArchiveProperties = 2,
    kAdditionalStreamsInfo = 3,
    kMainStreamsInfo = 4,
    kFilesInfo = 5,
    kPackInfo = 6,
    kUnpackInfo = 7,
    kSubStreamsInfo = 8,
    kSize = 9,
    kCrc = 10,
    kFolder = 11,
    kCodersUnpackSize = 12,
    kNumUnpackStream = 13,
    kEmptyStream = 14,
    kEmptyFile = 15,
    kAnti = 16,
    kName = 17,
    kCTime = 18,
    kATime = 19,
    kMTime = 20,
    kWinAttributes = 21,
    kEncodedHeader = 23,
    kDummy = 25,
};

[[noreturn]] void Corrupt(const char* what) {
    Fail(ErrorKind::Corrupt, what);
}

// Bytes are taken from the highest address down, so p[0] ends up as the lowest byte.
uint64_t LoadLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Sequential reading of a header buffer; every read is bounds-checked.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    size_t Left() const { return size_t(end_ - p_); }
    const uint8_t* Pos() const { return p_; }
    uint8_t Byte() {
        if (p_ == end_) Corrupt("header ends early");
        return *p_++;
    }
    void Skip(uint64_t n) {
        if (n > Left()) Corrupt("header ends early");
        p_ += n;
    }
    uint32_t U32() {
        if (Left() < 4) Corrupt("header ends early");
        uint32_t v = LoadLe32(p_);
        p_ += 4;
        return v;
    }
    uint64_t U64() {
        if (Left() < 8) Corrupt("header ends early");
        uint64_t v = LoadLe64(p_);
        p_ += 8;
        return v;
    }
    // The variable-length number: leading one bits of the first byte count the extra bytes.
    uint64_t Number() {
        uint8_t first = Byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                uint64_t high = first & (mask - 1u);
                return value | (high << (8 * i));
            }
            value |= uint64_t(Byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    // A count of items that each take at least one bit of the header.
    size_t Count(uint64_t limit) {
        uint64_t n = Number();
        // Rejects counts larger than the rest of the header could describe, before any vector is
        // sized from them.
        if (n > limit || n > uint64_t(Left()) * 8 + 8) Corrupt("count out of range");
        return size_t(n);
    }
    // Bits are taken from the top bit of each byte down; for n = 10 two bytes are read, and item 0
    // is bit 7 of the first.
    std::vector<bool> Bits(size_t n) {
        if (n / 8 > Left()) Corrupt("header ends early");
        std::vector<bool> v(n);
        uint8_t b = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i % 8 == 0) b = Byte();
            v[i] = (b >> (7 - i % 8)) & 1;
        }
        return v;
    }
    // "All defined" byte, else a bit vector.
    std::vector<bool> Defined(size_t n) {
        // A nonzero byte means every item is defined and no bit vector follows.
        if (Byte() != 0) return std::vector<bool>(n, true);
        return Bits(n);
    }
    std::vector<std::optional<uint32_t>> Digests(size_t n) {
        std::vector<bool> defined = Defined(n);
        // Each defined CRC needs four bytes, so this is checked before the vector is allocated.
        if (size_t(std::count(defined.begin(), defined.end(), true)) > Left() / 4)
            Corrupt("header ends early");
        std::vector<std::optional<uint32_t>> crcs(n);
        for (size_t i = 0; i < n; ++i)
            if (defined[i]) crcs[i] = U32();
        return crcs;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

struct StreamsInfo {
    // Offset of the first packed stream, counted from the end of the 32-byte start header, which
    // Locate adds.
    uint64_t packPos = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
    // One item per unpacked substream, in folder order.
    std::vector<uint64_t> subSizes;
    std::vector<std::optional<uint32_t>> subCrcs;
    bool hasSubStreams = false;
};

// BCJ2 must have exactly four inputs and every other accepted method exactly one; any other method
// is refused before decoding starts.
bool KnownMethod(const Coder& c) {
    switch (c.method) {
        case kMethodBcj2:
            return c.numInStreams == 4;
        case kMethodCopy:
        case kMethodDelta:
        case kMethodArm64:
        case kMethodLzma2:
        case kMethodLzma:
        case kMethodBcj:
        case kMethodAes:
            return c.numInStreams == 1;
        default:
            return false;
    }
}

// Every coder is reached once from the main coder: no cycles, nothing left over.
void CheckFolderGraph(const Folder& f, uint32_t coder, std::vector<bool>& seen, unsigned depth) {
    if (depth > kMaxCoders || seen[coder]) Corrupt("bad coder graph");
    seen[coder] = true;
    const Coder& c = f.coders[coder];
    for (uint32_t j = 0; j < c.numInStreams; ++j)
        for (const BindPair& bp : f.bindPairs)
            if (bp.inIndex == c.firstInStream + j)
                CheckFolderGraph(f, bp.outIndex, seen, depth + 1);
}

// A folder record lists its coders, then numCoders - 1 bind pairs, then the packed input indices
// unless there is only one.
Folder ReadFolder(Cursor& cur) {
    Folder f;
    size_t numCoders = cur.Count(kMaxCoders);
    if (numCoders == 0) Corrupt("folder without coders");
    uint32_t totalIn = 0;
    for (size_t i = 0; i < numCoders; ++i) {
        // The low nibble is the method id length, 0x10 announces explicit stream counts and 0x20
        // announces properties.
        uint8_t flags = cur.Byte();
        if (flags & 0xC0) Fail(ErrorKind::Unsupported, "unsupported coder flags");
        Coder c;
        size_t idSize = flags & 0x0F;
        if (idSize > 8) Fail(ErrorKind::Unsupported, "unsupported method id");
        // Id bytes form a big-endian number; 03 01 01 gives 0x030101, the LZMA id.
        for (size_t k = 0; k < idSize; ++k) c.method = (c.method << 8) | cur.Byte();
        if (flags & 0x10) {
            uint64_t in = cur.Number(), out = cur.Number();
            if (out != 1) Fail(ErrorKind::Unsupported, "coder with several outputs");
            if (in == 0 || in > kMaxFolderStreams) Corrupt("bad coder stream count");
            c.numInStreams = uint32_t(in);
        }
        if (flags & 0x20) {
            uint64_t size = cur.Number();
            if (size > cur.Left()) Corrupt("header ends early");
            c.props.assign(cur.Pos(), cur.Pos() + size);
            cur.Skip(size);
        }
        c.firstInStream = totalIn;
        totalIn += c.numInStreams;
        if (totalIn > kMaxFolderStreams) Corrupt("too many coder streams");
        f.coders.push_back(std::move(c));
    }
    std::vector<bool> inBound(totalIn, false), outBound(numCoders, false);
    // Each coder has one output and all but the main coder feed exactly one bound input, hence one
    // bind pair fewer than coders.
    for (size_t i = 0; i + 1 < numCoders; ++i) {
        uint64_t in = cur.Number(), out = cur.Number();
        if (in >= totalIn || out >= numCoders || inBound[in] || outBound[out])
            Corrupt("bad bind pair");
        inBound[in] = outBound[out] = true;
        f.bindPairs.push_back({uint32_t(in), uint32_t(out)});
    }
    // At least one, because every coder has at least one input and there are fewer bind pairs than
    // coders. A single LZMA coder gives one input, no pairs, and input 0 implied as packed.
    const size_t numPacked = totalIn - f.bindPairs.size();
    if (numPacked == 1) {
        for (uint32_t k = 0; k < totalIn; ++k)
            if (!inBound[k]) f.packedInputs.push_back(k);
    } else {
        for (size_t i = 0; i < numPacked; ++i) {
            uint64_t k = cur.Number();
            if (k >= totalIn || inBound[k]) Corrupt("bad packed stream index");
            inBound[k] = true;
            f.packedInputs.push_back(uint32_t(k));
        }
    }
    // Bind pairs mark distinct outputs and number one fewer than the coders, so exactly one output
    // stays unbound and marks the main coder.
    for (uint32_t i = 0; i < numCoders; ++i)
        if (!outBound[i]) f.mainCoder = i;
    std::vector<bool> seen(numCoders, false);
    CheckFolderGraph(f, f.mainCoder, seen, 0);
    // A coder not reached from the main coder would never run, so the folder is refused.
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) Corrupt("bad coder graph");
    return f;
}

void ReadPackInfo(Cursor& cur, StreamsInfo& si) {
    si.packPos = cur.Number();
    // Each packed stream needs at least a size byte, so the remaining header length bounds the
    // count.
    size_t n = cur.Count(cur.Left());
    for (;;) {
        uint64_t type = cur.Number();
        if (type == kEnd) break;
        if (type == kSize) {
            si.packSizes.resize(n);
            for (auto& s : si.packSizes) s = cur.Number();
        } else if (type == kCrc) {
            cur.Digests(n);  // packed stream digests are not used
        } else {
            // Properties this reader does not use are skipped by their stored byte length.
            cur.Skip(cur.Number());
        }
    }
    if (si.packSizes.size() != n) Corrupt("pack sizes missing");
}

void ReadUnpackInfo(Cursor& cur, StreamsInfo& si) {
    if (cur.Number() != kFolder) Corrupt("folders expected");
    size_t n = cur.Count(cur.Left());
    // Only folders stored inline in the header are read.
    if (cur.Byte() != 0) Fail(ErrorKind::Unsupported, "external folders");
    uint32_t packIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        si.folders.push_back(ReadFolder(cur));
        // Folders take consecutive packed streams in order; with two folders of one and four
        // packed inputs, the second starts at pack stream 1.
        si.folders.back().firstPackStream = packIndex;
        packIndex += uint32_t(si.folders.back().packedInputs.size());
        if (packIndex > si.packSizes.size()) Corrupt("folders need more packed streams");
    }
    if (cur.Number() != kCodersUnpackSize) Corrupt("unpack sizes expected");
    for (Folder& f : si.folders) {
        f.unpackSizes.resize(f.coders.size());
        // One size per coder, in coder order, so UnpackSize can pick the main coder's.
        for (auto& s : f.unpackSizes) s = cur.Number();
    }
    for (;;) {
        uint64_t type = cur.Number();
        if (type == kEnd) break;
        if (type == kCrc) {
            auto crcs = cur.Digests(n);
            for (size_t i = 0; i < n; ++i) si.folders[i].crc = crcs[i];
        } else {
            cur.Skip(cur.Number());
        }
    }
}

// Splits each folder's output among its files. Without a count record each folder keeps one
// substream; with one, all sizes but the last are stored and the last is the remainder, so a
// 100-byte folder with three substreams and stored sizes 30 and 50 yields 30, 50 and 20.
void ReadSubStreamsInfo(Cursor& cur, StreamsInfo& si) {
    si.hasSubStreams = true;
    uint64_t type = cur.Number();
    uint64_t total = 0;
    if (type == kNumUnpackStream) {
        // Every substream beyond the first of a folder costs at least a size byte.
        uint64_t extra = 0;
        for (Folder& f : si.folders) {
            uint64_t n = cur.Number();
            extra += n > 1 ? n - 1 : 0;
            // Bounds the running total of substreams by the header bytes left before subSizes is
            // reserved.
            if (extra > cur.Left()) Corrupt("substream count out of range");
            f.numSubstreams = uint32_t(n);
            total += n;
        }
        type = cur.Number();
    } else {
        total = si.folders.size();
    }
    si.subSizes.reserve(size_t(total));
    for (const Folder& f : si.folders) {
        // A folder with no substreams adds no size and is skipped when files are assigned.
        if (f.numSubstreams == 0) continue;
        uint64_t sum = 0;
        if (type == kSize) {
            for (uint32_t k = 1; k < f.numSubstreams; ++k) {
                uint64_t s = cur.Number();
                // Comparing against the remainder keeps UnpackSize() - sum from going below zero.
                if (s > f.UnpackSize() - sum) Corrupt("substream sizes exceed the folder");
                sum += s;
                si.subSizes.push_back(s);
            }
        } else if (f.numSubstreams > 1) {
            Corrupt("substream sizes missing");
        }
        si.subSizes.push_back(f.UnpackSize() - sum);
    }
    if (type == kSize) type = cur.Number();
    // Streams whose folder has a single substream with a known CRC take that CRC.
    size_t needed = 0;
    for (const Folder& f : si.folders)
        if (!(f.numSubstreams == 1 && f.crc)) needed += f.numSubstreams;
    std::vector<std::optional<uint32_t>> crcs;
    for (;;) {
        if (type == kEnd) break;
        if (type == kCrc) {
            crcs = cur.Digests(needed);
        } else {
            cur.Skip(cur.Number());
        }
        type = cur.Number();
    }
    size_t next = 0;
    for (const Folder& f : si.folders) {
        if (f.numSubstreams == 1 && f.crc) {
            si.subCrcs.push_back(f.crc);
            continue;
        }
        for (uint32_t k = 0; k < f.numSubstreams; ++k, ++next)
            si.subCrcs.push_back(next < crcs.size() ? crcs[next] : std::nullopt);
    }
}

StreamsInfo ReadStreamsInfo(Cursor& cur) {
    StreamsInfo si;
    for (;;) {
        uint64_t type = cur.Number();
        if (type == kEnd) break;
        if (type == kPackInfo) {
            ReadPackInfo(cur, si);
        } else if (type == kUnpackInfo) {
            ReadUnpackInfo(cur, si);
        } else if (type == kSubStreamsInfo) {
            ReadSubStreamsInfo(cur, si);
        } else {
            Corrupt("unexpected item in streams info");
        }
    }
    // With no substreams record each folder is one file-sized stream checked by the folder CRC.
    if (!si.hasSubStreams) {
        for (const Folder& f : si.folders) {
            si.subSizes.push_back(f.UnpackSize());
            si.subCrcs.push_back(f.crc);
        }
    }
    return si;
}

std::vector<std::u16string> ReadNames(Cursor& cur, size_t size, size_t numFiles) {
    // Names are read from their own cursor limited to the property size, while the outer cursor
    // moves past the whole property.
    Cursor data(cur.Pos(), size);
    cur.Skip(size);
    if (data.Byte() != 0) Fail(ErrorKind::Unsupported, "external names");
    std::vector<std::u16string> names(numFiles);
    // One NUL-terminated UTF-16LE name per file, in file order.
    for (auto& name : names) {
        for (;;) {
            uint8_t lo = data.Byte(), hi = data.Byte();
            char16_t c = char16_t(lo | (hi << 8));
            if (c == 0) break;
            name.push_back(c);
        }
    }
    return names;
}

}  // namespace

bool Folder::Encrypted() const {
    for (const Coder& c : coders)
        if (c.method == kMethodAes) return true;
    return false;
}

// Reads the header structures into the reader.
class HeaderParser {
  public:
    explicit HeaderParser(ArchiveReader& r) : r_(r) {}

    // Answers the decoded header when the buffer holds an encoded one.
    std::optional<std::vector<uint8_t>> Parse(const std::vector<uint8_t>& buffer) {
        Cursor cur(buffer.data(), buffer.size());
        uint64_t type = cur.Number();
        if (type == kEncodedHeader) return DecodeHeader(cur);
        if (type != kHeader) Corrupt("unknown header type");
        ParseHeader(cur);
        return std::nullopt;
    }

  private:
    // An encoded header is streams info for exactly one folder whose output is the real header. A
    // DataError while decoding or checking its CRC becomes WrongPassword when the folder has an
    // AES coder, and Corrupt otherwise; any other error passes through unchanged.
    std::vector<uint8_t> DecodeHeader(Cursor& cur) {
        StreamsInfo si = ReadStreamsInfo(cur);
        if (si.folders.size() != 1)
            Fail(ErrorKind::Unsupported, "encoded header of several folders");
        ArchiveReader::PackedStreams packs = Locate(si);
        const Folder& f = si.folders[0];
        for (const Coder& c : f.coders)
            if (!KnownMethod(c)) Fail(ErrorKind::Unsupported, "unsupported header method");
        const uint64_t size = f.UnpackSize();
        if (size > kMaxHeaderSize) Fail(ErrorKind::Unsupported, "header too large");
        std::vector<uint8_t> out;
        try {
            ByteStreamPtr stream = r_.BuildFolder(f, packs);
            // Decoded output is gathered in 16 KiB steps.
            uint8_t chunk[1 << 14];
            for (;;) {
                size_t n = stream->Read(chunk, sizeof chunk);
                if (n == 0) break;
                out.insert(out.end(), chunk, chunk + n);
            }
            if (f.crc && UpdateCrc32(0, out.data(), out.size()) != *f.crc)
                Fail(ErrorKind::DataError, "header CRC mismatch");
        } catch (const ArchiveError& e) {
            if (e.kind() != ErrorKind::DataError) throw;
            if (f.Encrypted()) Fail(ErrorKind::WrongPassword, "wrong password");
            Corrupt("damaged header");
        }
        return out;
    }

    // Packed streams lie back to back after the start header; with packPos 0 and sizes 100 and 50
    // the offsets are 32 and 132. Each bound is checked by subtraction so that large sizes cannot
    // wrap around.
    ArchiveReader::PackedStreams Locate(const StreamsInfo& si) {
        ArchiveReader::PackedStreams packs;
        uint64_t offset = kSignatureHeaderSize + si.packPos;
        const uint64_t fileSize = r_.file_.Size();
        if (si.packPos > fileSize) Corrupt("packed streams outside the archive");
        for (uint64_t s : si.packSizes) {
            if (s > fileSize || offset > fileSize - s)
                Corrupt("packed streams outside the archive");
            packs.offsets.push_back(offset);
            packs.sizes.push_back(s);
            offset += s;
        }
        return packs;
    }

    // Parts must come in this fixed order: archive properties, additional streams, main streams,
    // files info, then kEnd.
    void ParseHeader(Cursor& cur) {
        uint64_t type = cur.Number();
        if (type == kArchiveProperties) {
            for (;;) {
                uint64_t t = cur.Number();
                if (t == kEnd) break;
                cur.Skip(cur.Number());
            }
            type = cur.Number();
        }
        if (type == kAdditionalStreamsInfo) {
            // Additional streams info is parsed for validity and then discarded.
            ReadStreamsInfo(cur);
            type = cur.Number();
        }
        StreamsInfo si;
        if (type == kMainStreamsInfo) {
            si = ReadStreamsInfo(cur);
            type = cur.Number();
        }
        // Unknown methods are refused while opening rather than when a folder is first extracted.
        for (const Folder& f : si.folders)
            for (const Coder& c : f.coders)
                if (!KnownMethod(c)) Fail(ErrorKind::Unsupported, "unsupported method");
        r_.packs_ = Locate(si);
        if (type == kFilesInfo) {
            ReadFiles(cur, si);
            type = cur.Number();
        } else if (!si.subSizes.empty()) {
            Corrupt("streams without files");
        }
        if (type != kEnd) Corrupt("header not closed");
        r_.folders_ = std::move(si.folders);
    }

    // Each property is read through a cursor bounded by its stored size, and the outer cursor then
    // skips the full size, so the next property stays aligned even if one is read only in part.
    void ReadFiles(Cursor& cur, const StreamsInfo& si) {
        const size_t numFiles = cur.Count(cur.Left());
        std::vector<Entry>& entries = r_.entries_;
        entries.resize(numFiles);
        std::vector<bool> emptyStream(numFiles, false), emptyFile, anti;
        size_t numEmpty = 0;
        for (;;) {
            const uint64_t type = cur.Number();
            if (type == kEnd) break;
            const uint64_t size = cur.Number();
            if (size > cur.Left()) Corrupt("header ends early");
            Cursor prop(cur.Pos(), size_t(size));
            switch (type) {
                case kEmptyStream:
                    // Empty-file and anti bits cover only the empty-stream entries, so they count
                    // on numEmpty; if they came before this record, numEmpty would still be 0 and
                    // their vectors empty.
                    emptyStream = prop.Bits(numFiles);
                    numEmpty = size_t(std::count(emptyStream.begin(), emptyStream.end(), true));
                    break;
                case kEmptyFile:
                    emptyFile = prop.Bits(numEmpty);
                    break;
                case kAnti:
                    anti = prop.Bits(numEmpty);
                    break;
                case kName: {
                    auto names = ReadNames(prop, size_t(size), numFiles);
                    for (size_t i = 0; i < numFiles; ++i) entries[i].name = std::move(names[i]);
                    break;
                }
                case kMTime: {
                    std::vector<bool> defined = prop.Defined(numFiles);
                    if (prop.Byte() != 0) Fail(ErrorKind::Unsupported, "external times");
                    for (size_t i = 0; i < numFiles; ++i)
                        if (defined[i]) entries[i].modified = prop.U64();
                    break;
                }
                case kWinAttributes: {
                    std::vector<bool> defined = prop.Defined(numFiles);
                    if (prop.Byte() != 0) Fail(ErrorKind::Unsupported, "external attributes");
                    for (size_t i = 0; i < numFiles; ++i)
                        if (defined[i]) entries[i].attributes = prop.U32();
                    break;
                }
                default:  // creation and access times, start positions, padding
                    break;
            }
            cur.Skip(size);
        }
        // Entries with data take substreams in order; when a folder's substreams are used up the
        // next folder starts, and the while loop also passes over folders with none.
        size_t emptyIndex = 0, stream = 0;
        uint32_t folder = 0, inFolder = 0;
        for (size_t i = 0; i < numFiles; ++i) {
            Entry& e = entries[i];
            if (emptyStream[i]) {
                // An entry without data is a directory unless its empty-file bit says otherwise.
                bool isFile = emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
                e.isAnti = emptyIndex < anti.size() && anti[emptyIndex];
                e.isDirectory = !isFile;
                ++emptyIndex;
                continue;
            }
            while (folder < si.folders.size() && inFolder >= si.folders[folder].numSubstreams) {
                ++folder;
                inFolder = 0;
            }
            if (folder >= si.folders.size() || stream >= si.subSizes.size())
                Corrupt("more files than streams");
            e.hasStream = true;
            e.folder = folder;
            e.size = si.subSizes[stream];
            e.crc = si.subCrcs[stream];
            ++stream;
            ++inFolder;
        }
        if (stream != si.subSizes.size()) Corrupt("streams without files");
        // When attribute bit 0x10 is present it decides: such an entry counts as a directory only
        // if it carries no data.
        for (Entry& e : entries)
            if (e.attributes && (*e.attributes & 0x10)) e.isDirectory = !e.hasStream;
    }

    ArchiveReader& r_;
};

ArchiveReader::ArchiveReader(InFile& file, PasswordSource password)
    : file_(file), passwordSource_(std::move(password)) {
    // Opening reads and checks every header, so construction either yields a usable reader or
    // throws.
    ReadHeaders();
}

void ArchiveReader::ReadHeaders() {
    uint8_t sig[kSignatureHeaderSize];
    if (file_.Size() < kSignatureHeaderSize) Fail(ErrorKind::Unsupported, "not a 7-Zip archive");
    file_.ReadAt(0, sig, sizeof sig);
    if (std::memcmp(sig, kSignature, 6) != 0) Fail(ErrorKind::Unsupported, "not a 7-Zip archive");
    if (sig[6] != 0) Fail(ErrorKind::Unsupported, "unsupported archive version");
    // The start header CRC covers bytes 12 to 31, which hold the next header's offset, size and
    // CRC.
    if (UpdateCrc32(0, sig + 12, 20) != LoadLe32(sig + 8)) Corrupt("start header CRC mismatch");
    const uint64_t offset = LoadLe64(sig + 12);
    const uint64_t size = LoadLe64(sig + 20);
    const uint32_t crc = LoadLe32(sig + 28);
    // Leaves folders_, entries_ and packs_ empty.
    if (size == 0) return;  // an archive without entries
    // Cannot go below zero because the file was already checked to be at least 32 bytes long.
    const uint64_t room = file_.Size() - kSignatureHeaderSize;
    if (offset > room || size > room - offset) Corrupt("archive truncated");
    if (size > kMaxHeaderSize) Fail(ErrorKind::Unsupported, "header too large");
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    file_.ReadAt(kSignatureHeaderSize + offset, buffer.data(), buffer.size());
    if (UpdateCrc32(0, buffer.data(), buffer.size()) != crc) Corrupt("header CRC mismatch");
    HeaderParser parser(*this);
    // Each pass either parses a plain header and stops or yields decoded bytes for the next pass;
    // with a nesting limit of 4, Parse runs at most five times.
    for (unsigned level = 0;; ++level) {
        if (level > kMaxHeaderNesting) Corrupt("header nested too deep");
        auto decoded = parser.Parse(buffer);
        if (!decoded) break;
        buffer = std::move(*decoded);
    }
}

bool ArchiveReader::AnyEncrypted() const {
    return std::any_of(folders_.begin(), folders_.end(),
                       [](const Folder& f) { return f.Encrypted(); });
}

uint64_t ArchiveReader::FolderPackedSize(uint32_t folderIndex) const {
    const Folder& f = folders_.at(folderIndex);
    uint64_t sum = 0;
    for (size_t k = 0; k < f.packedInputs.size(); ++k)
        sum += packs_.sizes.at(f.firstPackStream + k);
    return sum;
}

ByteStreamPtr ArchiveReader::OpenFolder(uint32_t folderIndex) {
    // Uses the packed stream locations of the main header.
    return BuildFolder(folders_.at(folderIndex), packs_);
}

ByteStreamPtr ArchiveReader::BuildFolder(const Folder& folder, const PackedStreams& packs) {
    // The limit stops reading once the folder's unpack size has been produced.
    return std::make_unique<LimitedStream>(BuildCoderOutput(folder, packs, folder.mainCoder, 0),
                                           folder.UnpackSize());
}

// Each coder input is either another coder's output, built recursively through its bind pair, or a
// window of the archive file over one packed stream.
ByteStreamPtr ArchiveReader::BuildCoderOutput(const Folder& folder, const PackedStreams& packs,
                                              uint32_t coderIndex, unsigned depth) {
    if (depth > kMaxCoders) Corrupt("bad coder graph");
    const Coder& coder = folder.coders[coderIndex];
    std::vector<ByteStreamPtr> inputs;
    for (uint32_t j = 0; j < coder.numInStreams; ++j) {
        const uint32_t in = coder.firstInStream + j;
        auto bound = std::find_if(folder.bindPairs.begin(), folder.bindPairs.end(),
                                  [in](const BindPair& bp) { return bp.inIndex == in; });
        if (bound != folder.bindPairs.end()) {
            inputs.push_back(BuildCoderOutput(folder, packs, bound->outIndex, depth + 1));
            continue;
        }
        auto packed = std::find(folder.packedInputs.begin(), folder.packedInputs.end(), in);
        // A packed input's position in packedInputs, added to the folder's first pack stream,
        // selects the pack stream.
        size_t pack = folder.firstPackStream + size_t(packed - folder.packedInputs.begin());
        if (packed == folder.packedInputs.end() || pack >= packs.sizes.size())
            Corrupt("bad packed stream");
        inputs.push_back(
            std::make_unique<PackStream>(file_, packs.offsets[pack], packs.sizes[pack]));
    }
    const uint64_t size = folder.unpackSizes[coderIndex];
    // Branch filters take an optional 4-byte little-endian start offset; without properties it is
    // 0.
    auto startOffset = [&]() -> uint32_t {
        if (coder.props.empty()) return 0;
        if (coder.props.size() != 4) Fail(ErrorKind::Unsupported, "bad filter properties");
        return LoadLe32(coder.props.data());
    };
    switch (coder.method) {
        case kMethodCopy:
            return std::make_unique<LimitedStream>(std::move(inputs[0]), size);
        case kMethodLzma:
            return std::make_unique<LzmaStream>(std::move(inputs[0]), coder.props, size);
        case kMethodLzma2:
            return std::make_unique<Lzma2Stream>(std::move(inputs[0]), coder.props, size);
        case kMethodBcj:
            return std::make_unique<LimitedStream>(
                std::make_unique<FilterStream>(std::move(inputs[0]),
                                               std::make_unique<X86Filter>(startOffset())),
                size);
        case kMethodArm64:
            return std::make_unique<LimitedStream>(
                std::make_unique<FilterStream>(std::move(inputs[0]),
                                               std::make_unique<Arm64Filter>(startOffset())),
                size);
        case kMethodDelta:
            if (coder.props.size() != 1) Fail(ErrorKind::Unsupported, "bad delta properties");
            return std::make_unique<LimitedStream>(
                std::make_unique<FilterStream>(std::move(inputs[0]),
                                               std::make_unique<DeltaFilter>(coder.props[0] + 1u)),
                size);
        case kMethodBcj2:
            // BCJ2 gets all four inputs in their coder input order.
            return std::make_unique<Bcj2Stream>(std::move(inputs), size);
        case kMethodAes:
            return std::make_unique<LimitedStream>(MakeAesStream(std::move(inputs[0]), coder),
                                                   size);
        default:
            Fail(ErrorKind::Unsupported, "unsupported method");
    }
}

// Derived keys are cached by the raw property bytes, so folders sharing salt, rounds and IV derive
// the key once, which matters when a derivation runs up to 2^24 rounds.
ByteStreamPtr ArchiveReader::MakeAesStream(ByteStreamPtr input, const Coder& coder) {
    AesParams params = ParseAesParams(coder.props);
    const std::string cacheKey(coder.props.begin(), coder.props.end());
    auto cached = keyCache_.find(cacheKey);
    if (cached == keyCache_.end()) {
        std::vector<uint8_t> key(32);
        DeriveAesKey(params, Password(), key.data());
        cached = keyCache_.emplace(cacheKey, std::move(key)).first;
    }
    return std::make_unique<AesStream>(std::move(input), cached->second.data(), params.iv);
}

// The source is asked at most once, even when it answers nothing; every later call without a
// password fails with WrongPassword and asks no more.
const std::u16string& ArchiveReader::Password() {
    if (!passwordAsked_) {
        passwordAsked_ = true;
        if (passwordSource_) password_ = passwordSource_();
    }
    if (!password_) Fail(ErrorKind::WrongPassword, "a password is needed");
    return *password_;
}

}  // namespace qv::sevenzip
