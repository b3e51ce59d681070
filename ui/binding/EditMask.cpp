/*
 * Turns a mask string into a row of slots, one per shown character, and works the edit against it.
 * MaskedEditText lays a value over the slots, TypeMaskChar puts one typed character into the shown
 * text and moves the caret, and MaskedValue reads the Text back out. The shown text is indexed by
 * slot, so once MaskedEditText has built it, its length equals slots.size(). NextInputSlot and
 * PreviousInputSlot step over literal slots, and FitMaskChar alone decides whether a slot takes a
 * character and in which case.
 */
#include "EditMask.h"

namespace qv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsInputKind(char c) {
    return c == '0' || c == '9' || c == 'L' || c == 'l' || c == 'A' || c == 'a' || c == 'C' ||
           c == 'c';
}

// The end of the mask part: the first ";" not made a literal by "\".
size_t MaskPartEnd(std::string_view mask) {
    // Skipping the character after a backslash keeps an escaped ";" inside the mask: for
    // "00\;00;1;_" the loop stops at index 6, not 3.
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '\\')
            ++i;
        else if (mask[i] == ';')
            return i;
    }
    // With no ";" at all, the whole text is the mask and the fields keep their defaults.
    return mask.size();
}

}  // namespace

EditMask ParseEditMask(std::string_view text) {
    EditMask mask;
    const size_t end = MaskPartEnd(text);
    // This is the case in force for the input slots that follow; literal slots never carry it.
    char letterCase = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        // "<>" is tested before a lone "<" so that it clears the case instead of setting lower
        // case; ++i consumes its ">".
        if (c == '<' && i + 1 < end && text[i + 1] == '>') {
            letterCase = 0;
            ++i;
        } else if (c == '>' || c == '<') {
            letterCase = c;
        } else if (c == '\\' && i + 1 < end) {
            // text[++i] takes the escaped character as the literal; a backslash that ends the mask
            // fails i + 1 < end and becomes a literal "\" below.
            mask.slots.push_back({0, text[++i], 0});
        } else if (IsInputKind(c)) {
            mask.slots.push_back({c, 0, letterCase});
        } else {
            mask.slots.push_back({0, c, 0});
        }
    }
    // end < text.size() means text[end] is the ";" and the fields start right after it.
    if (end >= text.size()) return mask;
    std::string_view fields = text.substr(end + 1);
    const size_t semicolon = fields.find(';');
    mask.keepLiterals = fields.substr(0, semicolon) != "0";
    // Only a second field of exactly "0" drops literals, so an empty one, as in "00;;_", keeps
    // them; the blank is the first character after the next ";", and a missing or empty third
    // field leaves "_".
    if (semicolon != std::string_view::npos && semicolon + 1 < fields.size())
        mask.blank = fields[semicolon + 1];
    return mask;
}

std::optional<char> FitMaskChar(const EditMask::Slot& slot, char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    bool fits = false;
    // Upper and lower kinds accept the same set; only the slot's case flag changes the stored
    // character.
    switch (slot.kind) {
        case '0':
        case '9':
            fits = IsDigit(c);
            break;
        case 'L':
        case 'l':
            fits = IsLetter(c);
            break;
        case 'A':
        case 'a':
            fits = IsLetter(c) || IsDigit(c);
            break;
        case 'C':
        case 'c':
            // Any byte from space upward except 127 fits, bytes above 127 included, while control
            // characters are refused.
            fits = u >= 32 && u != 127;
            break;
        default:
            break;
    }
    if (!fits) return std::nullopt;
    // The case change touches ASCII letters only; 32 is the distance between "a" and "A".
    if (slot.letterCase == '>' && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (slot.letterCase == '<' && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return c;
}

size_t NextInputSlot(const EditMask& mask, size_t pos) {
    while (pos < mask.slots.size() && !mask.IsInput(pos)) ++pos;
    // Both a pos past the end and a pos with no input slot after it give slots.size().
    return pos < mask.slots.size() ? pos : mask.slots.size();
}

size_t PreviousInputSlot(const EditMask& mask, size_t pos) {
    // A pos beyond the end is clamped so the search starts from the last slot; a pos of 0 has
    // nothing before it.
    if (pos > mask.slots.size()) pos = mask.slots.size();
    while (pos > 0) {
        if (mask.IsInput(--pos)) return pos;
    }
    return kNoMaskSlot;
}

std::string MaskedEditText(const EditMask& mask, std::string_view value) {
    std::string shown;
    // v indexes the value, which may or may not hold the literals, so it can fall out of step with
    // the slot index.
    size_t v = 0;
    for (const EditMask::Slot& slot : mask.slots) {
        if (!slot.kind) {
            // A value that holds the literal consumes it, and one without it keeps v, so for mask
            // "00-00" both "1234" and "12-34" show "12-34".
            if (v < value.size() && value[v] == slot.literal) ++v;
            shown += slot.literal;
            continue;
        }
        char c = mask.blank;
        if (v < value.size()) {
            // A space, a blank or a refused character still uses up its value character and leaves
            // the slot blank.
            if (value[v] != ' ' && value[v] != mask.blank)
                c = FitMaskChar(slot, value[v]).value_or(mask.blank);
            ++v;
        }
        shown += c;
    }
    return shown;
}

std::string MaskedValue(const EditMask& mask, std::string_view shown) {
    std::string value;
    for (size_t i = 0; i < mask.slots.size(); ++i) {
        if (!mask.slots[i].kind) {
            if (mask.keepLiterals) value += mask.slots[i].literal;
            continue;
        }
        // Positions beyond a short shown text read as blank.
        const char c = i < shown.size() ? shown[i] : mask.blank;
        // Blanks become spaces, so shown "1_-34" gives "1 -34", or "1 34" when literals are
        // dropped.
        value += c == mask.blank ? ' ' : c;
    }
    return value;
}

std::optional<size_t> TypeMaskChar(const EditMask& mask, std::string& shown, size_t pos, char c) {
    // Typing a literal's own character at that literal jumps past it, so "-" at index 2 of "00-00"
    // returns 3.
    if (pos < mask.slots.size() && !mask.slots[pos].kind && mask.slots[pos].literal == c)
        return NextInputSlot(mask, pos + 1);
    // The literal the caret has just passed, typed as it is printed: taken as read.
    if (pos > 0 && pos <= mask.slots.size() && !mask.slots[pos - 1].kind &&
        mask.slots[pos - 1].literal == c)
        return pos;
    // Any other character goes to the next input slot, which skips the literals between pos and
    // it.
    const size_t at = NextInputSlot(mask, pos);
    if (at >= mask.slots.size()) return std::nullopt;
    const std::optional<char> fitted = FitMaskChar(mask.slots[at], c);
    if (!fitted) return std::nullopt;
    // A short shown text is rebuilt first, read as a value, so that it has one character per slot
    // and shown[at] exists.
    if (shown.size() < mask.slots.size()) shown = MaskedEditText(mask, shown);
    shown[at] = *fitted;
    // The caret moves to the next input slot after the written one, or to slots.size() after the
    // last.
    return NextInputSlot(mask, at + 1);
}

}  // namespace qv
