// Extracts one archive through vro.lib the way the engine does at start-up:
// ExtractAll lists the archive, then extracts every listed name, replacing
// without a question. bench/extract/run.sh times it under Wine.
//   bench_extract ARCHIVE TARGET
#include <cstdio>
#include <string>

#include "SevenZipWrap.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_extract ARCHIVE TARGET\n");
        return 2;
    }
    std::string error;
    if (!ExtractAll(argv[1], "", argv[2], nullptr, true, true, error)) {
        std::fprintf(stderr, "bench_extract: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
