/*
 * Helpers for the archive tests. They provide a temporary folder that removes itself and plain
 * byte file reading and writing. Three seeded generators give the same content for the same size
 * and seed. A runner for the 7zz command line and a map of a whole tree let tests compare
 * extracted results.
 */
#include "ArchiveFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace qv::sevenzip::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qv7z-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX inside the buffer itself, so the path is read back from
    // tmpl afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ReadFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const fs::path& p, const std::string& data) {
    // Missing parent folders are created first.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

std::string TextData(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"setup", "engine", "archive", "folder", "install",
                                         "the",   "of",     "and",     "window", "registry",
                                         "value", "key",    "file",    "copy",   "component"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        s += kWords[rng() % 15];
        s += (rng() % 9 == 0) ? "\n" : " ";
        if (rng() % 50 == 0) s += std::to_string(rng() % 100000);
    }
    // The loop can overshoot by a word and a number, so the text is cut back to exactly size
    // bytes, possibly mid-word.
    s.resize(size);
    return s;
}

std::string RandomData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    // char(rng()) keeps the low 8 bits of each 32-bit draw.
    for (auto& c : s) c = char(rng());
    return s;
}

std::string CodeLikeData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        switch (rng() % 4) {
            case 0: {  // call rel32 to a nearby target
                s += char(0xE8);
                // Offsets run from -100,000 to 99,999 and are stored low byte first.
                int32_t rel = int32_t(rng() % 200000) - 100000;
                for (int k = 0; k < 4; ++k) s += char(rel >> (8 * k));
                break;
            }
            case 1:
                s += "\x0F\x84";
                // Two random bytes followed by two zero bytes.
                for (int k = 0; k < 4; ++k) s += char(k < 2 ? rng() : 0);
                break;
            default:
                // Picks one of the nine bytes of this string.
                s += "\x8B\x45\xFC\x89\x45\xF8\x83\xC4\x10"[rng() % 9];
        }
    }
    s.resize(size);
    return s;
}

void Run7zz(const fs::path& dir, const std::string& args) {
    // All output is discarded; only the exit status counts.
    std::string cmd =
        "cd '" + dir.string() + "' && LC_ALL=C.UTF-8 7zz " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        // Folders map to a marker so that empty folders also take part in comparisons.
        m[rel] = e.is_directory() ? "<dir>" : ReadFileBytes(e.path());
    }
    return m;
}

}  // namespace qv::sevenzip::test
