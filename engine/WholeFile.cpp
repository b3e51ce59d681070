/*
 * Reads or writes a whole file in binary mode through C stdio, reporting failure as an empty
 * optional or as false instead of throwing.
 */
#include "WholeFile.h"

#include <climits>
#include <cstdio>
#include <initializer_list>

namespace qv {

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t from) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    // fseek takes a long, so an offset above LONG_MAX fails instead of being truncated; a failed
    // seek skips the reading and yields nothing.
    bool ok = from <= uint64_t(LONG_MAX) && std::fseek(f, long(from), SEEK_SET) == 0;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const std::string& path, std::string_view head, std::string_view tail) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    // Once a write falls short, the remaining part is not written; empty parts are skipped.
    for (std::string_view part : {head, tail})
        ok = ok && (part.empty() || std::fwrite(part.data(), 1, part.size(), f) == part.size());
    // fclose runs even after a failed write, and its result counts because buffered data may fail
    // only when flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qv
