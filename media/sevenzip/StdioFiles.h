// Archive input and extraction target over the C and C++ standard libraries,
// for host tools, tests, benchmarks and fuzzing (names are UTF-8 on the host).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "ByteStream.h"
#include "Extractor.h"

namespace qv::sevenzip {

class StdioInFile : public InFile {
  public:
    // Throws ArchiveError(NotFound) when the file cannot be opened.
    explicit StdioInFile(const std::filesystem::path& path);
    ~StdioInFile() override;
    StdioInFile(const StdioInFile&) = delete;
    StdioInFile& operator=(const StdioInFile&) = delete;
    uint64_t Size() const override { return size_; }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override;

  private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

class DirectoryTarget : public ExtractTarget {
  public:
    explicit DirectoryTarget(std::filesystem::path root) : root_(std::move(root)) {}
    void MakeFolder(const PathParts& path) override;
    std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) override;

  private:
    std::filesystem::path Resolve(const PathParts& path) const;
    std::filesystem::path root_;
};

}  // namespace qv::sevenzip
