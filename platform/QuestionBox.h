// A question box with buttons of the caller's choosing, for questions the
// system's message box cannot ask (it has no "to All" buttons). Task-modal like
// the message box it stands in for, usable from the keyboard through the dialog
// manager (Tab, Enter, Esc, mnemonics) and sized to its text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qv::win {

struct TQuestionButton {
    int id;
    std::string caption;  // with "&" before the mnemonic
};

// Shows the box over owner (null: centred on the screen) with the system icon
// (IDI_ERROR, IDI_QUESTION, ...) and returns the id of the button chosen. The
// first button is the default; Esc and the close box answer IDCANCEL, which is
// also the answer when the box cannot be shown.
int QuestionBox(HWND owner, const std::string& text, const std::string& caption, LPCSTR icon,
                const std::vector<TQuestionButton>& buttons);

}  // namespace qv::win
