// The reader's file access on Windows: wide file API (with the "\\?\" prefix for
// long paths) and conversion between the ANSI code page and UTF-16.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <unordered_set>

#include "ByteStream.h"
#include "Extractor.h"
#include "uSevenZipAPI.h"

namespace vro {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
// The full form of a path, as the system resolves it.
std::wstring FullPath(const std::wstring& path);
// A full path for the wide API; long ones get the "\\?\" (or "\\?\UNC\") prefix.
std::wstring LongPathForm(const std::wstring& full);
std::wstring ApiPath(const std::wstring& path);

class Win32InFile : public qv::sevenzip::InFile {
  public:
    // Throws ArchiveError(NotFound).
    explicit Win32InFile(const std::wstring& path);
    ~Win32InFile() override;
    Win32InFile(const Win32InFile&) = delete;
    Win32InFile& operator=(const Win32InFile&) = delete;
    uint64_t Size() const override { return size_; }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override;

  private:
    HANDLE handle_;
    uint64_t size_ = 0;
};

// Writes below a target folder; asks before replacing when told to. Each file costs
// one create (no look-up unless it exists and a question is due), sequential writes
// and a close; each folder is created once and remembered. Without questions it
// takes calls from several writing threads at once.
class Win32Target : public qv::sevenzip::ExtractTarget {
  public:
    Win32Target(std::wstring root, bool askOverwrite, TOverwriteCallback overwrite);
    void MakeFolder(const qv::sevenzip::PathParts& path) override;
    std::unique_ptr<qv::sevenzip::OutFile> CreateFile(const qv::sevenzip::PathParts& path,
                                                      const qv::sevenzip::Entry& entry) override;

  private:
    std::wstring Join(const qv::sevenzip::PathParts& path, size_t parts) const;
    void EnsureFolder(const qv::sevenzip::PathParts& path, size_t parts);
    bool MayReplace(const std::wstring& file, const qv::sevenzip::Entry& entry);
    static HANDLE Replace(const std::wstring& api);

    std::wstring root_;                              // full path, no trailing separator
    std::mutex knownMutex_;                          // guards knownFolders_
    std::unordered_set<std::wstring> knownFolders_;  // folders made or found so far
    bool askOverwrite_;
    TOverwriteCallback overwrite_;
    int decidedAll_ = 0;  // 0 ask, 3 keep all, 4 replace all
};

}  // namespace vro
