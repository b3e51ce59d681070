#include "EditMask.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The mask's parts seen through what an empty edit shows and what it gives back.
TEST(EditMaskTest, ParsesSlotsFieldsAndEscapes) {
    const struct {
        const char* mask;
        const char* blankText;  // what the empty edit shows
        bool keepLiterals;
        char blank;
    } cases[] = {
        {"0000-0000", "____-____", true, '_'},
        {"0000-0000;0;_", "____-____", false, '_'},
        {"0000-0000;1;*", "****-****", true, '*'},
        {"(999) 000;0", "(___) ___", false, '_'},
        {">AAAAA-AAAAA;0; ", "     -     ", false, ' '},
        {"\\0\\L-00", "0L-__", true, '_'},    // escaped input characters are literals
        {"00\\;00;1;#", "##;##", true, '#'},  // an escaped ";" does not end the mask
        {"<>ll", "__", true, '_'},            // case marks take no place
        {"", "", true, '_'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const EditMask mask = ParseEditMask(c.mask);
        EXPECT_EQ(MaskedEditText(mask, ""), c.blankText);
        EXPECT_EQ(mask.keepLiterals, c.keepLiterals);
        EXPECT_EQ(mask.blank, c.blank);
    }
    EXPECT_TRUE(ParseEditMask("").Empty());
}

TEST(EditMaskTest, SlotsTakeTheirKindOfCharacterInTheirCase) {
    const struct {
        const char* mask;
        char typed;
        char stored;  // 0: refused
    } cases[] = {
        {"0", '7', '7'},  {"0", 'a', 0},     {"9", '0', '0'},    {"9", '-', 0},    {"L", 'q', 'q'},
        {"l", 'Q', 'Q'},  {"L", '5', 0},     {"A", '5', '5'},    {"a", 'z', 'z'},  {"A", '-', 0},
        {"C", '-', '-'},  {"c", ' ', ' '},   {"C", '\t', 0},     {">L", 'q', 'Q'}, {"<L", 'Q', 'q'},
        {">A", '3', '3'}, {"><L", 'Q', 'q'}, {"><>L", 'Q', 'Q'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.typed);
        const EditMask mask = ParseEditMask(c.mask);
        ASSERT_EQ(mask.slots.size(), 1u);
        const std::optional<char> got = FitMaskChar(mask.slots[0], c.typed);
        if (c.stored) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.stored);
        } else {
            EXPECT_FALSE(got.has_value()) << *got;
        }
    }
}

// Typing: the caret moves past literals; the last character puts it after the
// mask; a refused character changes nothing.
TEST(EditMaskTest, TypingFillsPositionsAndPassesLiterals) {
    const struct {
        const char* mask;
        const char* keys;
        const char* shown;  // what the edit shows after the keys, typed from position 0
        size_t caret;
        const char* refused;  // the keys refused, in order
    } cases[] = {
        {"0000-0000", "12", "12__-____", 2, ""},
        {"0000-0000", "1234", "1234-____", 5, ""},    // the caret passes the literal
        {"0000-0000", "1234-5", "1234-5___", 6, ""},  // typing the literal passes it too
        {"0000-0000", "12ab34x5678", "1234-5678", 9, "abx"},
        {"0000-0000", "123456789", "1234-5678", 9, "9"},  // nothing after the last position
        {">LL-00", "ab12", "AB-12", 5, ""},
        {"(999) 000", "12", "(12_) ___", 3, ""},  // the caret starts before a literal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.keys);
        const EditMask mask = ParseEditMask(c.mask);
        std::string shown = MaskedEditText(mask, "");
        size_t caret = 0;
        std::string refused;
        for (const char* k = c.keys; *k; ++k) {
            const std::string before = shown;
            if (auto next = TypeMaskChar(mask, shown, caret, *k)) {
                caret = *next;
            } else {
                refused += *k;
                EXPECT_EQ(shown, before);
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(caret, c.caret);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(EditMaskTest, InputPositionsAroundLiterals) {
    const EditMask mask = ParseEditMask("(00)-0");  // inputs at 1, 2 and 5
    const struct {
        size_t from, next, previous;
    } cases[] = {
        {0, 1, kNoMaskSlot}, {1, 1, kNoMaskSlot}, {2, 2, 1},  {3, 5, 2},
        {5, 5, 2},           {6, 6, 5},           {40, 6, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(NextInputSlot(mask, c.from), c.next);
        EXPECT_EQ(PreviousInputSlot(mask, c.from), c.previous);
    }
}

// A value (a template or a variable) shown in the mask, and the Text read back.
TEST(EditMaskTest, ValuesShownAndReadBack) {
    const struct {
        const char* mask;
        const char* value;
        const char* shown;
        const char* text;
    } cases[] = {
        {"0000-0000", "1234-5678", "1234-5678", "1234-5678"},
        {"0000-0000", "12345678", "1234-5678", "1234-5678"},  // literals may be left out
        {"0000-0000;0", "12345678", "1234-5678", "12345678"},
        {"0000-0000;0", "1234-5678", "1234-5678", "12345678"},
        {"0000-0000", "12", "12__-____", "12  -    "},    // unfilled positions are spaces
        {"0000-0000", "1x34", "1_34-____", "1 34-    "},  // a refused character stays blank
        {"0000-0000", "1 3", "1_3_-____", "1 3 -    "},
        {"0000-0000", "123456789999", "1234-5678", "1234-5678"},
        {">AAA-AAA;0;*", "abc-def", "ABC-DEF", "ABCDEF"},
        {">AAA-AAA;0;*", "ab", "AB*-***", "AB    "},
        {"", "anything", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.value);
        const EditMask mask = ParseEditMask(c.mask);
        const std::string shown = MaskedEditText(mask, c.value);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(MaskedValue(mask, shown), c.text);
        // What Text gives, shown again, is what was shown.
        EXPECT_EQ(MaskedEditText(mask, MaskedValue(mask, shown)), shown);
    }
}

}  // namespace
}  // namespace qv
