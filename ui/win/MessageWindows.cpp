/*
 * Implements the window side of the message commands on the host form: message boxes owned by the
 * current dialog, and taskbar, balloon and tray requests forwarded to the pool, with the taskbar
 * overlay switched on and off with the tray icon.
 */
#include "MessageWindows.h"

#include "ImageListPool.h"

namespace qv {

int TSystemMessageWindows::ShowMessageBox(const std::string& caption, const std::string& text,
                                          uint32_t flags) {
    const int answer = MessageBoxA(pool_.DialogWindow(), text.c_str(), caption.c_str(), flags);
    // A positive answer is the chosen button; zero or less means the owned box failed, so it is
    // shown again without an owner.
    if (answer > 0) return answer;
    // An owner that cannot take the box (gone, or of another desktop): none. The
    // system answers 0 then (Wine: -1).
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
}

void TSystemMessageWindows::SetTaskbarState(bool active, bool error) {
    pool_.SetTaskbarState(active, error, false);
}

void TSystemMessageWindows::ShowBalloon(const std::string& title, const std::string& text,
                                        TBalloonIcon icon, uint32_t timeoutMs) {
    // Any icon other than Warning or Error becomes Information.
    const win::BalloonIcon kind = icon == TBalloonIcon::Warning ? win::BalloonIcon::Warning
                                  : icon == TBalloonIcon::Error ? win::BalloonIcon::Error
                                                                : win::BalloonIcon::Information;
    pool_.ShowBalloon(title, text, kind, timeoutMs);
}

void TSystemMessageWindows::ShowTrayIcon() {
    pool_.ShowTrayIcon();
    pool_.SetTaskbarOverlay(true, false);
}

void TSystemMessageWindows::HideTrayIcon() {
    pool_.HideTrayIcon();
    pool_.SetTaskbarOverlay(false, false);
}

void TSystemMessageWindows::MinimizeToTray() {
    if (HWND dialog = pool_.DialogWindow()) ShowWindow(dialog, SW_HIDE);
    // The flag is set even when no dialog window exists, so the tray state holds for a dialog
    // shown later.
    pool_.SetMinimizedToTray(true);
}

void TSystemMessageWindows::RestoreFromTray() {
    pool_.RestoreFromTray();
}

}  // namespace qv
