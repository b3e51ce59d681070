// The engine's icon in the notification area, with its balloon: the host form's
// Tray. Clicks come back to the owner window as the callback message, with the
// mouse message in lParam.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace qv::win {

enum class BalloonIcon { Information, Warning, Error };

class TTrayIcon {
  public:
    TTrayIcon(HWND owner, UINT callbackMessage) : owner_(owner), callback_(callbackMessage) {}
    ~TTrayIcon() { Hide(); }
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // Makes the icon visible (or keeps it) with the hint; false when the shell
    // refused it.
    bool Show(const std::string& hint);
    void Hide();
    bool Visible() const { return visible_; }
    // Shows the balloon from the icon (made visible with the hint first);
    // timeout in milliseconds.
    bool ShowBalloon(const std::string& hint, const std::string& title, const std::string& text,
                     BalloonIcon icon, UINT timeout);

  private:
    bool Notify(DWORD message, NOTIFYICONDATAA& data);
    NOTIFYICONDATAA Data(UINT flags, const std::string& hint) const;

    HWND owner_;
    UINT callback_;
    bool visible_ = false;
};

}  // namespace qv::win
