/*
 * Maps the stored parameters of the message, balloon and tray commands to system flags and words
 * with pure helpers, then acts through the host's TMessageWindows. Silent runs show no box,
 * balloon or tray icon. They still store a message box answer and still minimize, restore and
 * remove. Windows throws a runtime error when the host has no message windows, so a non-silent box
 * or balloon, and any tray action at all, needs them.
 */
#include "MessageCommands.h"

#include "DispatchTable.h"
#include "mscriptexec.h"

namespace qv {

namespace {

constexpr uint32_t kIconFlags[] = {64, 32, 48, 16};  // information, question, warning, error
// This table is indexed by the button code, and an index outside it adds 0.
constexpr uint32_t kButtonFlags[] = {2, 0, 1, 5, 4, 3};
constexpr uint32_t kErrorOk = 16;  // error icon, OK alone: the taskbar's error state
// Indexed by the system's answer, with index 0 left empty so that no answer gives an empty word.
const std::string_view kAnswerWords[] = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
enum : int { kOk = 1, kCancel = 2, kAbort = 3, kNo = 7 };

template <size_t N>
uint32_t FlagOf(const uint32_t (&table)[N], int64_t code, uint32_t otherwise) {
    // Negative or too large codes give the fallback instead of reading past the table.
    return code >= 0 && code < static_cast<int64_t>(N) ? table[code] : otherwise;
}

TMessageWindows& Windows(TScriptRun& run) {
    TMessageWindows* windows = run.Host().MessageWindows();
    if (!windows) throw ERunTime(run.CurrentName() + " needs the wizard's windows");
    return *windows;
}

void MessageBoxCommand(TScriptRun& run) {
    const std::string caption = run.Localized(1, 1), text = run.Localized(2, 2);
    const int64_t buttons = run.Integer(4);
    // Icon and button flags are added, so icon 3 with button 1 gives 16 + 0 = 16, the
    // error-with-OK case.
    const uint32_t flags = MessageBoxFlags(run.Integer(3), buttons);
    int answer = 0;
    if (!run.Vars().Silent()) {
        TMessageWindows& windows = Windows(run);
        // The taskbar is marked active only while the box is up, and in its error state for an
        // error icon with OK alone.
        windows.SetTaskbarState(true, flags == kErrorOk);
        answer = windows.ShowMessageBox(caption, text, flags);
        windows.SetTaskbarState(false, false);
    }
    // Without a result variable in parameter 5, the answer is dropped.
    if (run.Param(5).empty()) return;
    // Unasked, the box declines: a silent run does not say OK to a restart
    // because the variable happened to hold "OK". A value that the command line
    // gave in a silent run still stands (the store keeps it).
    if (AnswerWord(answer).empty()) answer = DeclinedAnswer(buttons);
    run.SetResult(run.ResultAsWritten(5), AnswerWord(answer));
}

void MessageBalloonCommand(TScriptRun& run) {
    const std::string title = run.Localized(1, 1), text = run.Localized(2, 2);
    const TBalloonIcon icon = BalloonIconOf(run.Integer(3));
    const uint32_t timeout = BalloonTimeout(run.Integer(4));
    if (run.Vars().Silent()) return;
    Windows(run).ShowBalloon(title, text, icon, timeout);
}

void SystemTrayCommand(TScriptRun& run) {
    const uint8_t actions = TrayActions(run.Param(1), run.Param(2), run.Param(3), run.Param(4));
    // With no "TRUE" parameter nothing happens, and no window side is needed.
    if (!actions) return;
    TMessageWindows& windows = Windows(run);
    const bool silent = run.Vars().Silent();
    if (actions & kTrayMinimize) {
        // Minimizing shows the tray icon before hiding the window, but a silent run hides it with
        // no icon.
        if (!silent) windows.ShowTrayIcon();
        windows.MinimizeToTray();
    }
    if ((actions & kTrayShowIcon) && !silent) windows.ShowTrayIcon();
    if (actions & kTrayRestore) windows.RestoreFromTray();
    if (actions & kTrayRemoveIcon) {
        // Removing the icon also restores the window, so within one call the window is not left
        // hidden without a tray icon.
        windows.HideTrayIcon();
        windows.RestoreFromTray();
    }
}

}  // namespace

uint32_t MessageBoxFlags(int64_t iconCode, int64_t buttonCode) {
    return FlagOf(kIconFlags, iconCode, 0) + FlagOf(kButtonFlags, buttonCode, 0);
}

std::string_view AnswerWord(int answer) {
    // Answers outside 0..7, such as -1, give an empty word, which MessageBoxCommand replaces with
    // the declined answer.
    return answer >= 0 && answer <= kNo ? kAnswerWords[answer] : std::string_view();
}

int DeclinedAnswer(int64_t buttonCode) {
    // Unknown codes fall to OK, which matches the OK-alone box that MessageBoxFlags gives them.
    switch (buttonCode) {
        case 0:
            return kAbort;
        case 2:
        case 3:
        case 5:
            return kCancel;
        case 4:
            return kNo;
        default:
            return kOk;
    }
}

TBalloonIcon BalloonIconOf(int64_t code) {
    return code == 1 ? TBalloonIcon::Warning : code == 2 ? TBalloonIcon::Error
                                                         : TBalloonIcon::Information;
}

uint32_t BalloonTimeout(int64_t seconds) {
    constexpr int64_t kShortest = 10, kLongest = 30;
    // Clamping happens before the multiplication, so large or negative seconds cannot overflow: 5
    // gives 10000, 20 gives 20000 and 45 gives 30000.
    return static_cast<uint32_t>(seconds < kShortest  ? kShortest
                                 : seconds > kLongest ? kLongest
                                                      : seconds) *
           1000;
}

uint8_t TrayActions(std::string_view minimize, std::string_view showIcon, std::string_view restore,
                    std::string_view removeIcon) {
    return static_cast<uint8_t>((minimize == "TRUE" ? kTrayMinimize : 0) |
                                (showIcon == "TRUE" ? kTrayShowIcon : 0) |
                                (restore == "TRUE" ? kTrayRestore : 0) |
                                (removeIcon == "TRUE" ? kTrayRemoveIcon : 0));
}

void RegisterMessageCommands(TDispatchTable& table) {
    table.Register("MessageBox", MessageBoxCommand);
    table.Register("MessageBalloon", MessageBalloonCommand);
    table.Register("System Tray", SystemTrayCommand);
}

}  // namespace qv
