// Test helpers: a source tree with varied content, archives made by 7zz in a
// temporary folder and tree comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "StoredArchive.h"

namespace qv::sevenzip::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string ReadFileBytes(const fs::path& p);
void WriteFileBytes(const fs::path& p, const std::string& data);

// Deterministic content: words (compressible), random bytes, x86-like code.
std::string TextData(size_t size, uint32_t seed);
std::string RandomData(size_t size, uint32_t seed);
std::string CodeLikeData(size_t size, uint32_t seed);

// Runs 7zz in `dir` with the given arguments (UTF-8 locale); fails the test on error.
void Run7zz(const fs::path& dir, const std::string& args);

// Relative path (with '/') -> content; folders map to "<dir>".
std::map<std::string, std::string> Snapshot(const fs::path& root);

}  // namespace qv::sevenzip::test
