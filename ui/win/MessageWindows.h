// The window side of "MessageBox", "MessageBalloon" and "System Tray": the
// system's message box, and the host form's tray icon, taskbar and dialog window.
#pragma once

#include "MessageCommands.h"

namespace qv {

class TImageListPool;

class TSystemMessageWindows : public TMessageWindows {
  public:
    explicit TSystemMessageWindows(TImageListPool& pool) : pool_(pool) {}

    int ShowMessageBox(const std::string& caption, const std::string& text,
                       uint32_t flags) override;
    void SetTaskbarState(bool active, bool error) override;
    void ShowBalloon(const std::string& title, const std::string& text, TBalloonIcon icon,
                     uint32_t timeoutMs) override;
    void ShowTrayIcon() override;
    void HideTrayIcon() override;
    void MinimizeToTray() override;
    void RestoreFromTray() override;

  private:
    TImageListPool& pool_;
};

}  // namespace qv
