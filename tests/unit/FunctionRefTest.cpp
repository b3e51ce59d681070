// The callable reference that retry loops take instead of std::function.
#include <gtest/gtest.h>

#include <string>

#include "FunctionRef.h"

namespace {

unsigned long CallTwice(qv::FunctionRef<unsigned long()> change) {
    change();
    return change();
}

TEST(FunctionRef, CallsTheCallableItselfNotACopy) {
    // State held by value in the lambda: a copy would count on its own.
    auto counter = [n = 0ul]() mutable { return ++n; };
    EXPECT_EQ(CallTwice(counter), 2ul);
    EXPECT_EQ(counter(), 3ul);
    // A lambda written in the argument list lives through the call.
    EXPECT_EQ(CallTwice([n = 10ul]() mutable { return ++n; }), 12ul);
}

TEST(FunctionRef, ForwardsArgumentsAndConvertsTheResult) {
    const auto append = [](std::string& text, char c) {
        text.push_back(c);
        return static_cast<int>(text.size());
    };
    const qv::FunctionRef<long(std::string&, char)> ref(append);
    std::string text = "ab";
    EXPECT_EQ(ref(text, 'c'), 3L);
    EXPECT_EQ(ref(text, 'd'), 4L);
    EXPECT_EQ(text, "abcd");
}

}  // namespace
