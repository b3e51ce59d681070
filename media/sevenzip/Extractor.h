// Extraction of archive entries to a target: streams each folder once, checks
// every CRC, and reports progress as it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveReader.h"

namespace qv::sevenzip {

using PathParts = std::vector<std::u16string>;

// One file being written. Destroying it without Commit removes what was written.
class OutFile {
  public:
    virtual ~OutFile() = default;
    virtual void Write(const uint8_t* data, size_t size) = 0;
    // Closes the complete file and applies the entry's time.
    virtual void Commit(const Entry& entry) = 0;
    // After Commit: removes the file again if its creation made it new; a file
    // that it replaced stays replaced. (A writing thread may have written it
    // ahead of an earlier entry that then failed.)
    virtual void Withdraw() = 0;
};

class ExtractTarget {
  public:
    virtual ~ExtractTarget() = default;
    // Creates the folder and its parents (an existing folder is fine).
    virtual void MakeFolder(const PathParts& path) = 0;
    // Creates the file (and its parent folders), replacing an existing one;
    // nullptr skips the entry. Throws ArchiveError(WriteError) on failure.
    virtual std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) = 0;
};

class ExtractObserver {
  public:
    virtual ~ExtractObserver() = default;
    // done grows over the run; false stops the extraction (ArchiveError Cancelled).
    virtual bool Progress(const Entry& entry, uint64_t done, uint64_t total) = 0;
};

// Extracts the entries marked in `selected` (one flag per entry). Every selected
// name is checked before anything is written. A null target only tests the data.
// A data error inside an encrypted folder is reported as WrongPassword. The file
// being written when an error or a cancel happens is removed; finished files stay.
// With overlapWrites, writing threads call the target while decoding goes on
// (worth it with more than one CPU); results and errors are the same, except
// that a file past a failing one may have been replaced (see QueuedTarget).
void ExtractEntries(ArchiveReader& reader, const std::vector<bool>& selected, ExtractTarget* target,
                    ExtractObserver* observer, bool overlapWrites = false);

// Decodes the start of the first encrypted folder (up to its first checked file, at
// most maxBytes) and throws WrongPassword when it does not decode.
void VerifyPassword(ArchiveReader& reader, uint64_t maxBytes);

}  // namespace qv::sevenzip
