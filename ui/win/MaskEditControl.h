// A masked edit: a system edit whose window procedure keeps the text in its mask
// while the user types. The caret sits on one input position with that character
// selected, passing literals; after the last position nothing is selected. Every
// key release goes to the parent as WM_COMMAND with kMaskEditKeyUp.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv::win {

// The notification code of a key released in a masked edit.
inline constexpr int kMaskEditKeyUp = 0x0F01;

// Gives the edit the mask (nothing for an empty mask): its text is shown in the
// mask and its length limited to it.
void AttachEditMask(HWND edit, std::string_view mask);

// The text a masked edit shows for a value; the value itself for other edits.
std::string MaskEditShownText(HWND edit, std::string_view value);
// The edit's Text: a masked edit's without blanks (and literals when its mask
// says so), any other edit's window text.
std::string MaskEditText(HWND edit);
// The length of the edit's selection.
int SelectionLength(HWND edit);

}  // namespace qv::win
