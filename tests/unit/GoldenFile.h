// Golden files: bytes a writer must produce exactly, checked in under
// tests/unit/fixtures/golden/. Any byte that differs fails the test.
//
// When a format changes on purpose, regenerate the golden files and review the
// difference with git before committing it:
//
//     QV_REGENERATE_GOLDEN=1 ctest --preset native -R 'engine_tests|data_command_tests'
//     git diff tests/unit/fixtures/golden/
//
// With QV_REGENERATE_GOLDEN set, each check writes the file from the writer's
// output instead of comparing (and the test still fails, so that a run that
// rewrites golden files is never taken for a passing one). Update the format's
// document in docs/ in the same commit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

inline std::string GoldenPath(const std::string& name) {
    return std::string(QV_GOLDEN_DIR) + "/" + name;
}

// The 1-based line and column of a byte offset, for the failure message.
inline std::string GoldenPlace(const std::string& text, size_t offset) {
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(),
                                                            text.begin() + static_cast<long>(offset), '\n'));
    const size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t column = offset - (start == std::string::npos || offset == 0 ? 0 : start + 1) + 1;
    return "byte " + std::to_string(offset) + " (line " + std::to_string(line) + ", column " +
           std::to_string(column) + ")";
}

inline void ExpectGolden(const std::string& name, const std::string& written) {
    const std::string path = GoldenPath(name);
    if (std::getenv("QV_REGENERATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << written;
        ADD_FAILURE() << "regenerated " << path << ": review it with git diff, then run again";
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path
                    << " (QV_REGENERATE_GOLDEN=1 writes it; see GoldenFile.h)";
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (golden == written) return;
    const auto diff = std::mismatch(golden.begin(), golden.end(), written.begin(), written.end());
    const size_t at = static_cast<size_t>(diff.first - golden.begin());
    ADD_FAILURE() << "the writer's output differs from " << path << " at "
                  << GoldenPlace(golden, at) << " (golden " << golden.size() << " bytes, written "
                  << written.size() << ")\n--- written:\n"
                  << written
                  << "\n--- If the format changed on purpose, regenerate: QV_REGENERATE_GOLDEN=1 "
                     "ctest --preset native -R 'engine_tests|data_command_tests' (see GoldenFile.h)";
}

}  // namespace qv::test
