// Extracts one archive through vro.lib the way the engine does at start-up:
// ExtractAll lists the archive, then extracts every listed name, replacing
// without a question. bench/extract/run.sh times it under Wine.
//   bench_extract ARCHIVE TARGET
//   bench_extract --phases ARCHIVE TARGET
// --phases prints the seconds of each step measured inside the process: the
// listing, decoding and checking alone (the library's test mode), then the
// whole extraction. What the extraction adds to the decoding is the cost of
// the files written; what the process adds to all of it is Wine's start.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SevenZipWrap.h"

namespace {

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "bench_extract: %s\n", error.c_str());
    return 1;
}

int Phases(const char* archive, const char* target) {
    std::string error;
    std::vector<std::string> names;
    const double start = Now();
    if (!ListArchive(archive, "", error, names)) return Fail(error);
    const double listed = Now();
    std::vector<char*> pointers;
    for (std::string& n : names) pointers.push_back(n.data());
    TArchiveFileList list{pointers.data(), int32_t(pointers.size())};
    if (!ExtractArchive(archive, 0, "", &list, 0, "", nullptr, nullptr, nullptr, nullptr))
        return Fail("test mode failed with #" + std::to_string(GetLastArchiveError(0)));
    const double tested = Now();
    if (!ExtractAll(archive, "", target, nullptr, true, true, error, &names)) return Fail(error);
    const double extracted = Now();
    std::printf("entries %zu: list %.3f s, decode only %.3f s, extract %.3f s\n", names.size(),
                listed - start, tested - listed, extracted - tested);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--phases") == 0) return Phases(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_extract [--phases] ARCHIVE TARGET\n");
        return 2;
    }
    std::string error;
    if (!ExtractAll(argv[1], "", argv[2], nullptr, true, true, error)) return Fail(error);
    return 0;
}
