// The main function of every test program. A run whose tests all passed but some
// were skipped (a test that needs a display found none) ends with QV_SKIPPED_EXIT,
// which CTest reports as skipped (qv_add_test in cmake/QuorvaneTargets.cmake); a
// failure still ends with the failure's exit code.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return QV_SKIPPED_EXIT;
    return failed;
}
