/*
 * Finds the candidate within a small, case-insensitive edit distance of a name. Levenshtein
 * distance is computed with one reused row, and candidates whose length difference alone rules
 * them out are skipped.
 */
#include "NearestName.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Levenshtein distance, ignoring ASCII letter case, one row at a time.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string NearestName(std::string_view name, std::span<const std::string_view> candidates) {
    // Names far longer than any candidate are no slip; they need no quadratic look.
    constexpr size_t kLongest = 64;
    if (name.size() > kLongest) return std::string();
    // For a 7-letter name, 7/3 allows 2 edits, and names of 12 letters or more get 3. Names under
    // 3 letters must match exactly apart from case.
    const size_t allowed = std::min<size_t>(3, name.size() / 3);
    std::string_view best;
    size_t bestDistance = allowed + 1;
    for (std::string_view candidate : candidates) {
        const size_t longer = std::max(candidate.size(), name.size());
        const size_t shorter = std::min(candidate.size(), name.size());
        // The length difference is a lower bound on the edit distance, so such a candidate cannot
        // beat the best. On a tie the earlier candidate is kept.
        if (longer - shorter >= bestDistance) continue;
        const size_t d = EditDistance(name, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return std::string(best);
}

}  // namespace qv
