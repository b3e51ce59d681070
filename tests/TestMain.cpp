// The main function of every test program. A run whose tests all passed but some
// were skipped (a test that needs a display found none) ends with QV_SKIPPED_EXIT,
// which CTest reports as skipped (qv_add_test in cmake/QuorvaneTargets.cmake); a
// failure still ends with the failure's exit code. The last line it prints says
// that every test ran to its end: under Wine a program that crashes part-way may
// still end with 0, and tests/wine/qvisolate fails a run without that line.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    std::printf("%s\n", QV_TESTS_RAN_LINE);
    std::fflush(stdout);
    if (failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return QV_SKIPPED_EXIT;
    return failed;
}
