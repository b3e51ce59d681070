/*
 * Stores the lines in order beside a map from each line, with A-Z folded to lower case, to its
 * position; Assign rebuilds the whole map and Add extends it by one entry.
 */
#include "HashedLines.h"

#include "TextUtil.h"

namespace qv {

void HashedLines::Assign(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    RebuildIndex();
}

void HashedLines::Add(std::string line) {
    lines_.push_back(std::move(line));
    Index(lines_.size() - 1);
}

long HashedLines::IndexOf(std::string_view text) const {
    auto it = index_.find(AsciiLowerCase(text));
    return it == index_.end() ? npos : static_cast<long>(it->second);
}

void HashedLines::Index(size_t i) {
    // Assignment, not insert: a later equal line replaces the earlier position.
    index_[AsciiLowerCase(lines_[i])] = i;
}

void HashedLines::RebuildIndex() {
    index_.clear();
    index_.reserve(lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) Index(i);
}

}  // namespace qv
