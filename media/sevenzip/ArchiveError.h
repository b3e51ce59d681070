// The one exception type of the archive reader. Every failure of the reader,
// the decoders and the extraction ends in an ArchiveError whose kind tells the
// caller what went wrong; nothing else escapes except std::bad_alloc.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::sevenzip {

enum class ErrorKind {
    NotFound,       // the archive file cannot be opened
    Unsupported,    // not a 7-Zip archive, unknown method or feature
    Corrupt,        // damaged or truncated headers
    DataError,      // damaged packed data or a CRC mismatch of the data
    WrongPassword,  // no password, or data of an encrypted folder does not decode
    UnsafePath,     // an entry would land outside the target folder
    WriteError,     // a file or folder of the target cannot be written
    Cancelled,      // the progress observer asked to stop
};

class ArchiveError : public std::runtime_error {
  public:
    ArchiveError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

  private:
    ErrorKind kind_;
};

[[noreturn]] inline void Fail(ErrorKind kind, const char* what) {
    throw ArchiveError(kind, what);
}

}  // namespace qv::sevenzip
