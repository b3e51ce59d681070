// "MessageBox", "MessageBalloon" and "System Tray": the rules that need no window
// (box kinds to the system's flags, answers to words, balloon times, the tray
// actions) and the commands over the window side behind TMessageWindows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TDispatchTable;

// The system's message-box flags of an icon code (0 information, 1 question,
// 2 warning, 3 error) and a button code (0 Abort/Retry/Ignore, 1 OK, 2 OK/Cancel,
// 3 Retry/Cancel, 4 Yes/No, 5 Yes/No/Cancel). The authoring tool writes no other
// codes; an unknown icon code gives no icon and an unknown button code OK alone.
uint32_t MessageBoxFlags(int64_t iconCode, int64_t buttonCode);
// The word stored for the system's answer (1 "OK" ... 7 "NO"); empty for none.
std::string_view AnswerWord(int answer);
// The answer stored when nobody can answer the box (a silent run, or a box the
// system could not show): the one that declines, so that no question with
// consequences answers itself. Cancel where the box has it, else "NO" for
// Yes/No, "ABORT" for Abort/Retry/Ignore (a retry would only fail again) and
// "OK" for the OK box.
int DeclinedAnswer(int64_t buttonCode);

enum class TBalloonIcon { Information, Warning, Error };
// 0 information, 1 warning, 2 error; other codes (not written by the authoring
// tool) give information.
TBalloonIcon BalloonIconOf(int64_t code);
// The balloon's display time in milliseconds: the seconds held to 10..30.
uint32_t BalloonTimeout(int64_t seconds);

// The actions of "System Tray", bit by parameter; each acts when its parameter
// is exactly "TRUE" (as stored), and they run in this order.
enum : uint8_t { kTrayMinimize = 1, kTrayShowIcon = 2, kTrayRestore = 4, kTrayRemoveIcon = 8 };
uint8_t TrayActions(std::string_view minimize, std::string_view showIcon, std::string_view restore,
                    std::string_view removeIcon);

// The window side: the host form's tray icon and taskbar, the dialog window.
class TMessageWindows {
  public:
    virtual ~TMessageWindows() = default;
    // The box owned by the dialog window, once more without an owner when the
    // system cannot show it so; the system's answer, 0 or -1 when neither showed it.
    virtual int ShowMessageBox(const std::string& caption, const std::string& text,
                               uint32_t flags) = 0;
    virtual void SetTaskbarState(bool active, bool error) = 0;
    // The balloon from the tray icon (made visible with the hint TITLE), with
    // the taskbar paused for its display time.
    virtual void ShowBalloon(const std::string& title, const std::string& text, TBalloonIcon icon,
                             uint32_t timeoutMs) = 0;
    // The tray icon visible with the hint TITLE, and the taskbar's overlay icon.
    virtual void ShowTrayIcon() = 0;
    // The tray icon and the overlay icon removed.
    virtual void HideTrayIcon() = 0;
    // The dialog window hidden, and the minimized-to-tray flag set.
    virtual void MinimizeToTray() = 0;
    // The dialog window (or the dialog deferred while in the tray) shown, on
    // top, restored and in front; the minimized-to-tray flag cleared.
    virtual void RestoreFromTray() = 0;
};

// The three commands; they reach the window side through the run's host.
void RegisterMessageCommands(TDispatchTable& table);

}  // namespace qv
