// Text helpers of the engine that logs and stored names rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TextUtil.h"

namespace {

TEST(DigitsText, DecimalAndHexadecimalWithLeadingZeros) {
    struct Case {
        uint64_t value;
        unsigned base;
        size_t width;
        const char* text;
    } cases[] = {
        {0, 10, 1, "0"},        {7, 10, 2, "07"},
        {2026, 10, 4, "2026"},  {12345, 10, 2, "12345"},  // a width never cuts digits
        {0xAB, 16, 4, "00AB"},  {0xDEADBEEF, 16, 8, "DEADBEEF"},
        {0, 16, 8, "00000000"}, {UINT64_MAX, 10, 1, "18446744073709551615"},
        {5, 2, 4, "0101"},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::DigitsText(c.value, c.base, c.width), c.text);
}

}  // namespace
