// The edit mask of a masked edit, without windows: its parsing, what the edit
// shows, a typed character put in place, and the Text the edit gives.
//
// Mask language: "0" digit, "9" digit, "L"/"l" letter, "A"/"a" letter or digit,
// "C"/"c" any character; ">" upper-cases and "<" lower-cases what follows ("<>"
// stops either); "\" makes the next character a literal; every other character is
// a literal. After the mask, ";" fields: the second "0" keeps literals out of
// Text (anything else keeps them), the third is the blank character ("_").
// Left out: required positions ("0", "L", "A", "C") are not enforced when the
// edit is left (they take the same characters as their optional forms), "!"
// (blanks kept at the start) and the date and time masks of other designers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct EditMask {
    struct Slot {
        char kind = 0;        // '0', '9', 'L', 'l', 'A', 'a', 'C' or 'c'; 0: a literal
        char literal = 0;     // the literal's character
        char letterCase = 0;  // '>' upper, '<' lower, 0: as typed
    };
    std::vector<Slot> slots;
    bool keepLiterals = true;
    char blank = '_';

    bool Empty() const { return slots.empty(); }
    bool IsInput(size_t pos) const { return pos < slots.size() && slots[pos].kind != 0; }
};

inline constexpr size_t kNoMaskSlot = static_cast<size_t>(-1);

EditMask ParseEditMask(std::string_view mask);

// The character as the slot stores it (case applied), nullopt when it refuses it.
std::optional<char> FitMaskChar(const EditMask::Slot& slot, char c);

// The first input position at or after pos (slots.size() when none), the last
// one before pos (kNoMaskSlot when none).
size_t NextInputSlot(const EditMask& mask, size_t pos);
size_t PreviousInputSlot(const EditMask& mask, size_t pos);

// What the edit shows for a value: its characters fill the input positions in
// order; a value character equal to the literal at its place passes that
// literal; a space, the blank character or a refused character leaves its
// position blank. Characters beyond the mask are dropped.
std::string MaskedEditText(const EditMask& mask, std::string_view value);

// The Text of a shown text: blank positions as spaces, literals only when the
// mask keeps them.
std::string MaskedValue(const EditMask& mask, std::string_view shown);

// A character typed with the caret at pos: it goes to the first input position
// at or after pos, or, when it is the character of the literal at pos, passes
// that literal; the character of the literal just before pos is taken as read
// (the caret passed it already). Returns the new caret position (the next input position, the
// mask's length after the last), nullopt when the character is refused.
std::optional<size_t> TypeMaskChar(const EditMask& mask, std::string& shown, size_t pos, char c);

}  // namespace qv
