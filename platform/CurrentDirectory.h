// The process's current directory, changed for a while.
#pragma once

#include <string>

namespace qv::win {

// Changes the current directory to the folder (not when it is empty) while it
// lives; then the one before is current again.
class TDirectoryChange {
  public:
    explicit TDirectoryChange(const std::wstring& folder);
    ~TDirectoryChange();
    TDirectoryChange(const TDirectoryChange&) = delete;
    TDirectoryChange& operator=(const TDirectoryChange&) = delete;

  private:
    std::wstring saved_;
};

}  // namespace qv::win
