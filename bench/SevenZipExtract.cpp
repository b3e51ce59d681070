// sevenzip_extract ARCHIVE OUTDIR: extracts every entry with our reader and
// prints "<seconds> <unpacked bytes> <peak RSS KiB>" on one line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "ArchiveError.h"
#include "ArchiveReader.h"
#include "Extractor.h"
#include "StdioFiles.h"

int main(int argc, char** argv) {
    using namespace qv::sevenzip;
    if (argc != 3) {
        std::fprintf(stderr, "usage: sevenzip_extract ARCHIVE OUTDIR\n");
        return 2;
    }
    try {
        // The clock covers opening, listing and extracting, but not the size sum or the usage
        // query that follow.
        auto start = std::chrono::steady_clock::now();
        StdioInFile file(argv[1]);
        ArchiveReader reader(file, {});
        DirectoryTarget target(argv[2]);
        // An all-true vector, one flag per entry, selects every entry.
        ExtractEntries(reader, std::vector<bool>(reader.Entries().size(), true), &target, nullptr);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        uint64_t bytes = 0;
        // Sums each entry's recorded unpacked size, not the bytes actually written.
        for (const Entry& e : reader.Entries()) bytes += e.size;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.4f %llu %ld\n", seconds, static_cast<unsigned long long>(bytes),
                    usage.ru_maxrss);
        return 0;
    } catch (const ArchiveError& e) {
        std::fprintf(stderr, "sevenzip_extract: %s\n", e.what());
        return 1;
    }
}
