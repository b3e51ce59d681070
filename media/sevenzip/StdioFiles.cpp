/*
 * Reads an archive and writes extracted files with stdio handles below a root folder.
 * DirectoryTarget turns each entry path into a path under its root and returns a StdioOutFile,
 * which ends up committed (closed and kept), withdrawn, or destroyed uncommitted (closed and
 * deleted). StdioInFile measures its file once and bounds every read by that size.
 */
#include "StdioFiles.h"

#include "ArchiveError.h"
#include "Utf16.h"

namespace qv::sevenzip {
namespace {

class StdioOutFile : public OutFile {
  public:
    StdioOutFile(std::filesystem::path path, std::FILE* file, bool created)
        : path_(std::move(path)), file_(file), created_(created) {}
    // An open handle means Commit never ran, so the partial file is removed whether or not it
    // existed before.
    ~StdioOutFile() override {
        if (!file_) return;
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    void Write(const uint8_t* data, size_t size) override {
        if (std::fwrite(data, 1, size, file_) != size)
            Fail(ErrorKind::WriteError, "cannot write file");
    }
    void Commit(const Entry&) override {
        // The handle is cleared before closing, so when a failed close throws, the destructor
        // neither closes it again nor removes the file.
        std::FILE* f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0) Fail(ErrorKind::WriteError, "cannot write file");
    }
    void Withdraw() override {
        std::error_code ec;
        if (created_) std::filesystem::remove(path_, ec);
    }

  private:
    std::filesystem::path path_;
    std::FILE* file_;
    bool created_;
};

}  // namespace

StdioInFile::StdioInFile(const std::filesystem::path& path)
    : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) Fail(ErrorKind::NotFound, "archive not found");
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        long long end = ftello(file_);
        if (end > 0) size_ = uint64_t(end);
    }
}

StdioInFile::~StdioInFile() {
    std::fclose(file_);
}

void StdioInFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Ordered so nothing wraps: offset is checked first, then with size_ 100, offset 90 and size
    // 20, 20 > 100 - 90 fails.
    if (offset > size_ || size > size_ - offset)
        Fail(ErrorKind::Corrupt, "read past the archive end");
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0 || std::fread(buffer, 1, size, file_) != size)
        Fail(ErrorKind::Corrupt, "cannot read the archive");
}

std::filesystem::path DirectoryTarget::Resolve(const PathParts& path) const {
    std::filesystem::path p = root_;
    for (const auto& part : path) p /= Utf16ToUtf8(part);
    return p;
}

void DirectoryTarget::MakeFolder(const PathParts& path) {
    std::error_code ec;
    std::filesystem::create_directories(Resolve(path), ec);
    if (ec) Fail(ErrorKind::WriteError, "cannot create folder");
}

std::unique_ptr<OutFile> DirectoryTarget::CreateFile(const PathParts& path, const Entry&) {
    std::filesystem::path p = Resolve(path);
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // Checked before fopen with "wb" truncates the file, so Withdraw removes only files this call
    // made new and leaves a replaced one in place.
    const bool created = !std::filesystem::exists(p, ec);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) Fail(ErrorKind::WriteError, "cannot create file");
    return std::make_unique<StdioOutFile>(p, f, created);
}

}  // namespace qv::sevenzip
