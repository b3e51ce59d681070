// Test driver: presses a button of a top-level window, as a user would click it.
//   qvclick "<window title>" "<button caption>" [seconds]
// Waits up to the given seconds (default 30) for the window; exit code 0 when the
// button was pressed, 1 when the window or the button was not found.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindButton(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    std::string caption = text;
    for (size_t amp; (amp = caption.find('&')) != std::string::npos;) caption.erase(amp, 1);
    if (caption != search->caption) return TRUE;
    search->found = child;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvclick TITLE BUTTON [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
    HWND window = nullptr;
    for (int i = 0; i < seconds * 10 && !window; ++i) {
        window = FindWindowA(nullptr, argv[1]);
        if (!window) Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "qvclick: no window \"%s\"\n", argv[1]);
        return 1;
    }
    Search search{argv[2]};
    EnumChildWindows(window, FindButton, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fprintf(stderr, "qvclick: no button \"%s\" in \"%s\"\n", argv[2], argv[1]);
        return 1;
    }
    SendMessageA(search.found, BM_CLICK, 0, 0);
    return 0;
}
