// Test driver: presses a button of a top-level window, as a user would click it,
// or moves the window aside, as a user would drag it.
//   qvclick "<window title>" "<button caption>" [seconds]
//   qvclick --move "<window title>" X Y
// Waits up to the given seconds (default 30) for the window; exit code 0 when the
// button was pressed (the window moved), 1 when the window or the button was not found.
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

HWND WaitForWindow(const char* title, int seconds) {
    HWND window = nullptr;
    for (int i = 0; i < seconds * 10 && !window; ++i) {
        window = FindWindowA(nullptr, title);
        if (!window) Sleep(100);
    }
    if (!window) std::fprintf(stderr, "qvclick: no window \"%s\"\n", title);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--move") {
        HWND window = WaitForWindow(argv[2], 30);
        if (!window) return 1;
        SetWindowPos(window, nullptr, std::atoi(argv[3]), std::atoi(argv[4]), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvclick TITLE BUTTON [SECONDS] | --move TITLE X Y\n");
        return 2;
    }
    HWND window = WaitForWindow(argv[1], argc > 3 ? std::atoi(argv[3]) : 30);
    if (!window) return 1;
    Search search{argv[2]};
    EnumChildWindows(window, FindButton, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fprintf(stderr, "qvclick: no button \"%s\" in \"%s\"\n", argv[2], argv[1]);
        return 1;
    }
    SendMessageA(search.found, BM_CLICK, 0, 0);
    return 0;
}
