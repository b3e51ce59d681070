// The pin lists: the flags of "Create Shortcut" and the lines a pinning step logs.
#include <gtest/gtest.h>

#include "PinList.h"

namespace qv::test {
namespace {

TEST(PinListTest, FlagsAreTheTextAfterTheFirstBar) {
    struct Case {
        const char* parameter;
        const char* flags;
    };
    for (const Case& c : {Case{"", ""}, Case{"TRUE", ""}, Case{"TRUE|", ""}, Case{"|7X", "7X"},
                          Case{"FALSE|8", "8"}, Case{"x|7|X", "7|X"}})
        EXPECT_EQ(PinFlags(c.parameter), c.flags) << c.parameter;
}

// "PIN" logs the recorded entries with flags, "UNPIN" the stored ones; entries
// without flags (or damaged ones without a bar) are no pins.
TEST(PinListTest, AStepLogsTheEntriesWithFlagsOfItsList) {
    TPinLists lists;
    lists.recorded = {PinEntry("C:\\Menu\\App.lnk", "7X", "C:\\App\\app.exe"),
                      PinEntry("C:\\Menu\\Plain.lnk", "", "C:\\App\\plain.exe")};
    lists.stored = {"C:\\Old\\Old.lnk|8|C:\\Old\\old.exe", "C:\\Old\\Bare.lnk", "C:\\Old\\X.lnk||"};
    EXPECT_EQ(PinningStepLog(true, lists),
              (std::vector<std::string>{"      <NATIVE PIN>",
                                        "        < C:\\Menu\\App.lnk|7X|C:\\App\\app.exe >",
                                        "      </NATIVE PIN>"}));
    EXPECT_EQ(PinningStepLog(false, lists),
              (std::vector<std::string>{"      <NATIVE UNPIN>",
                                        "        < C:\\Old\\Old.lnk|8|C:\\Old\\old.exe >",
                                        "      </NATIVE UNPIN>"}));
    EXPECT_EQ(PinningStepLog(false, TPinLists{}),
              (std::vector<std::string>{"      <NATIVE UNPIN>", "      </NATIVE UNPIN>"}));
}

}  // namespace
}  // namespace qv::test
