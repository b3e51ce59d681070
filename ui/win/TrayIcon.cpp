/*
 * Keeps one icon in the notification area for the owner window, with an optional balloon. Data
 * builds the structure each call sends. Notify turns a modify into an add while the icon is not
 * shown, and marks the icon visible only when the shell accepts. Hide deletes the icon only while
 * it is visible. ShowBalloon adds the plain icon before sending its balloon.
 */
#include "TrayIcon.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace qv::win {

namespace {

// The owner window and this id together name the icon to the shell for modify and delete.
constexpr UINT kIconId = 1;

void CopyText(char* to, size_t size, const std::string& text) {
    // Cuts the text to size - 1 bytes and always ends it with a zero. For example, 200 characters
    // into a 128-byte field keep 127.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

NOTIFYICONDATAA TTrayIcon::Data(UINT flags, const std::string& hint) const {
    NOTIFYICONDATAA d = {};
    // The size that Windows 2000 and later know, so balloons work there as well.
    d.cbSize = NOTIFYICONDATAA_V2_SIZE;
    d.hWnd = owner_;
    d.uID = kIconId;
    // The callback message, icon and tip are part of every call, so each modify sends them again.
    d.uFlags = flags | NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = callback_;
    // The engine carries no icon of its own: the system's application icon.
    d.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    CopyText(d.szTip, sizeof d.szTip, hint);
    return d;
}

bool TTrayIcon::Notify(DWORD message, NOTIFYICONDATAA& data) {
    // A modify for an icon that was never added would fail, so the first Show adds it instead.
    if (!visible_ && message == NIM_MODIFY) message = NIM_ADD;
    if (!Shell_NotifyIconA(message, &data)) return false;
    visible_ = true;
    return true;
}

bool TTrayIcon::Show(const std::string& hint) {
    NOTIFYICONDATAA d = Data(0, hint);
    return Notify(NIM_MODIFY, d);
}

void TTrayIcon::Hide() {
    if (!visible_) return;
    // The shell finds the icon by owner and id; the empty hint only fills the structure.
    NOTIFYICONDATAA d = Data(0, "");
    Shell_NotifyIconA(NIM_DELETE, &d);
    visible_ = false;
}

bool TTrayIcon::ShowBalloon(const std::string& hint, const std::string& title,
                            const std::string& text, BalloonIcon icon, UINT timeout) {
    NOTIFYICONDATAA d = Data(NIF_INFO, hint);
    CopyText(d.szInfoTitle, sizeof d.szInfoTitle, title);
    CopyText(d.szInfo, sizeof d.szInfo, text);
    d.uTimeout = timeout;
    // Information maps to NIIF_INFO, as does any value other than Warning or Error.
    d.dwInfoFlags = icon == BalloonIcon::Warning ? NIIF_WARNING
                    : icon == BalloonIcon::Error ? NIIF_ERROR
                                                 : NIIF_INFO;
    if (!visible_) {
        // The icon first, then its balloon.
        NOTIFYICONDATAA plain = Data(0, hint);
        if (!Notify(NIM_ADD, plain)) return false;
    }
    // The balloon goes out as a modify of the visible icon, carrying NIF_INFO.
    return Notify(NIM_MODIFY, d);
}

}  // namespace qv::win
