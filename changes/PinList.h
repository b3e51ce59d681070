// The product's pinned shortcuts. A "Create Shortcut" with pin flags (the part
// of its ninth parameter after the vertical bar) records an entry
// "<shortcut>|<flags>|<target>"; the registration saves the recorded list as the
// instance's .lnk list, and a later run of the installed product loads it as the
// stored list. The pinning step runs as "PIN" after a successful native install
// (the recorded list) and as "UNPIN" before a native "Apply Changes" (the stored
// list); it always succeeds.
//
// Pinning itself (the shell's pin verbs, the start screen copy) is not built:
// the step logs each entry it concerns and changes nothing. Wine has no taskbar
// or start menu to pin to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TPinLists {
    std::vector<std::string> recorded;  // this run's shortcuts with pin flags
    std::vector<std::string> stored;    // the installed instance's list
};
TPinLists& PinLists();

std::string PinEntry(std::string_view shortcut, std::string_view flags, std::string_view target);
// The flags of a "Create Shortcut" ninth parameter: the text after its first
// vertical bar; empty when there is none.
std::string PinFlags(std::string_view parameter);

// The stored list as the .lnk file holds it: one entry per line, taken as it
// stands (an entry without flags, or without its bars, is no pin).
std::vector<std::string> ParsePinList(std::string_view text);

// The setup log lines of a pinning step ("PIN" pins the recorded list, "UNPIN"
// unpins the stored one): the step's tags around one line per entry with flags.
std::vector<std::string> PinningStepLog(bool pin, const TPinLists& lists);

}  // namespace qv
