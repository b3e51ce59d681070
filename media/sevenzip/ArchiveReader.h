// Opens a 7-Zip archive: signature header, (encoded) header, streams and files
// information. Folders are decoded on demand as pull streams.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveModel.h"
#include "ByteStream.h"

namespace qv::sevenzip {

// Asked once, the first time an encrypted folder or header needs a password;
// no value means there is none.
using PasswordSource = std::function<std::optional<std::u16string>()>;

// Decoded headers larger than this are refused.
constexpr uint64_t kMaxHeaderSize = uint64_t(256) << 20;

class ArchiveReader {
  public:
    // Reads the headers; throws ArchiveError (Unsupported, Corrupt, WrongPassword).
    ArchiveReader(InFile& file, PasswordSource password);

    const std::vector<Entry>& Entries() const { return entries_; }
    const std::vector<Folder>& Folders() const { return folders_; }
    bool AnyEncrypted() const;
    // Bytes of the archive that hold the folder's packed streams.
    uint64_t FolderPackedSize(uint32_t folderIndex) const;

    // The output of a folder; reads exactly its unpack size or throws.
    ByteStreamPtr OpenFolder(uint32_t folderIndex);

  private:
    struct PackedStreams {
        std::vector<uint64_t> offsets;
        std::vector<uint64_t> sizes;
    };
    void ReadHeaders();
    ByteStreamPtr BuildFolder(const Folder& folder, const PackedStreams& packs);
    ByteStreamPtr BuildCoderOutput(const Folder& folder, const PackedStreams& packs, uint32_t coder,
                                   unsigned depth);
    ByteStreamPtr MakeAesStream(ByteStreamPtr input, const Coder& coder);
    const std::u16string& Password();

    InFile& file_;
    PasswordSource passwordSource_;
    std::optional<std::u16string> password_;
    bool passwordAsked_ = false;
    std::map<std::string, std::vector<uint8_t>> keyCache_;  // coder properties -> key

    PackedStreams packs_;
    std::vector<Folder> folders_;
    std::vector<Entry> entries_;

    friend class HeaderParser;
};

}  // namespace qv::sevenzip
