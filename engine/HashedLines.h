// An ordered list of text lines with a hashed whole-line lookup that ignores the
// case of A-Z. When several lines are equal the lookup answers the last of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class HashedLines {
  public:
    static constexpr long npos = -1;

    HashedLines() = default;
    explicit HashedLines(std::vector<std::string> lines) { Assign(std::move(lines)); }

    void Assign(std::vector<std::string> lines);
    void Add(std::string line);

    long IndexOf(std::string_view text) const;
    const std::string& operator[](size_t i) const { return lines_[i]; }
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    void Index(size_t i);
    void RebuildIndex();

    std::vector<std::string> lines_;
    std::unordered_map<std::string, size_t> index_;  // A-Z folded line -> last position
};

}  // namespace qv
