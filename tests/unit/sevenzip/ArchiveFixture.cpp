#include "ArchiveFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "Crc32.h"

namespace qv::sevenzip::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qv7z-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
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
    s.resize(size);
    return s;
}

std::string RandomData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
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
                int32_t rel = int32_t(rng() % 200000) - 100000;
                for (int k = 0; k < 4; ++k) s += char(rel >> (8 * k));
                break;
            }
            case 1:
                s += "\x0F\x84";
                for (int k = 0; k < 4; ++k) s += char(k < 2 ? rng() : 0);
                break;
            default:
                s += "\x8B\x45\xFC\x89\x45\xF8\x83\xC4\x10"[rng() % 9];
        }
    }
    s.resize(size);
    return s;
}

void Run7zz(const fs::path& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && LC_ALL=C.UTF-8 7zz " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        m[rel] = e.is_directory() ? "<dir>" : ReadFileBytes(e.path());
    }
    return m;
}

namespace {

void Number(std::string& out, uint64_t v) {
    // Always the 9-byte form: a first byte of 0xFF and eight value bytes.
    out += char(0xFF);
    for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
}

void Le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

void Le64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
}

}  // namespace

std::string MakeStoredArchive(const std::vector<StoredItem>& items) {
    std::string packed;
    for (const auto& it : items) packed += it.data;
    std::string h;
    h += char(0x01);  // header
    h += char(0x04);  // main streams info
    h += char(0x06);  // pack info
    Number(h, 0);
    Number(h, 1);
    h += char(0x09);
    Number(h, packed.size());
    h += char(0x00);
    h += char(0x07);  // unpack info
    h += char(0x0B);
    Number(h, 1);
    h += char(0x00);
    Number(h, 1);          // one coder
    h += char(0x01);       // id size 1, simple
    h += char(0x00);       // Copy
    h += char(0x0C);
    Number(h, packed.size());
    h += char(0x00);
    h += char(0x08);  // substreams
    h += char(0x0D);
    Number(h, items.size());
    h += char(0x09);
    for (size_t i = 0; i + 1 < items.size(); ++i) Number(h, items[i].data.size());
    h += char(0x0A);
    h += char(0x01);
    for (const auto& it : items) Le32(h, UpdateCrc32(0, it.data.data(), it.data.size()));
    h += char(0x00);
    h += char(0x00);  // end of streams info
    h += char(0x05);  // files
    Number(h, items.size());
    std::string names(1, '\0');
    for (const auto& it : items) {
        for (char16_t c : it.name) {
            names += char(c & 0xFF);
            names += char(c >> 8);
        }
        names += std::string(2, '\0');
    }
    h += char(0x11);
    Number(h, names.size());
    h += names;
    h += char(0x00);
    h += char(0x00);  // end of header

    std::string start;
    Le64(start, packed.size());
    Le64(start, h.size());
    Le32(start, UpdateCrc32(0, h.data(), h.size()));
    std::string sig("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    Le32(sig, UpdateCrc32(0, start.data(), start.size()));
    return sig + start + packed + h;
}

}  // namespace qv::sevenzip::test
