// libFuzzer target: the container parser and the whole decoding path. The input
// is an archive; every entry is decoded and checked (nothing is written).
#include <cstddef>
#include <cstdint>

#include "ArchiveError.h"
#include "ArchiveReader.h"
#include "Extractor.h"

namespace {

using namespace qv::sevenzip;

// Stops inputs that legitimately expand to a lot of data.
struct Budget : ExtractObserver {
    bool Progress(const Entry&, uint64_t done, uint64_t) override { return done < (8u << 20); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInFile file(data, size);
    try {
        ArchiveReader reader(file, [] { return std::u16string(u"secret"); });
        VerifyPassword(reader, 1 << 16);
        Budget budget;
        ExtractEntries(reader, std::vector<bool>(reader.Entries().size(), true), nullptr, &budget);
    } catch (const ArchiveError&) {
    }
    return 0;
}
