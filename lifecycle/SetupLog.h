// The setup log named by /l=: UTF-16LE without byte-order mark, CR LF, opened and
// closed around every line; the first write of a run truncates it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class TSetupLog {
  public:
    void SetPath(std::wstring path) { path_ = std::move(path); }
    const std::wstring& Path() const { return path_; }
    // Does nothing when no path is set; write failures are ignored.
    void WriteLine(std::string_view ansiLine);
    void WriteLine(std::wstring_view line);

  private:
    std::wstring path_;
    bool started_ = false;
};

// The engine's one setup log.
TSetupLog& SetupLog();

}  // namespace qv
