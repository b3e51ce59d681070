// Test driver: reads a top-level window as a user sees it, and may choose an entry
// of its drop-down list.
//   qvwindow "<window title>" [SECONDS] [select=ENTRY]
// Prints "caption: <title>", then one line per child window in creation order:
// "<class>: <text>", and for a combo box the selected entry ("  selected: <text>")
// and every entry ("  entry: <text>"), before the chosen one is selected. Texts are printed as the
// window holds them (ANSI). Exit code 0, or 1 when the window or the entry is not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Text(HWND w) {
    char text[1024] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Read in UTF-16 and converted to ANSI: the list of another process is read
// through the system, which hands wide text over.
std::string Entry(HWND combo, LRESULT i) {
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n == CB_ERR) return std::string();
    std::wstring w(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(w.data()));
    char text[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return text;
}

struct Walk {
    std::string select;
    bool selected = false;
};

BOOL CALLBACK PrintChild(HWND child, LPARAM param) {
    auto* walk = reinterpret_cast<Walk*>(param);
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    std::printf("%s: %s\n", cls, Text(child).c_str());
    if (lstrcmpiA(cls, "ComboBox") == 0) {
        std::printf("  selected: %s\n",
                    Entry(child, SendMessageA(child, CB_GETCURSEL, 0, 0)).c_str());
        const LRESULT count = SendMessageA(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const std::string entry = Entry(child, i);
            std::printf("  entry: %s\n", entry.c_str());
            if (!walk->select.empty() && entry == walk->select) {
                SendMessageA(child, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                walk->selected = true;
            }
        }
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvwindow TITLE [SECONDS] [select=ENTRY]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    Walk walk;
    if (argc > 3 && std::string(argv[3]).rfind("select=", 0) == 0) walk.select = argv[3] + 7;
    HWND window = nullptr;
    for (int i = 0; i < seconds * 10 && !window; ++i) {
        window = FindWindowA(nullptr, argv[1]);
        if (!window) Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "qvwindow: no window \"%s\"\n", argv[1]);
        return 1;
    }
    std::printf("caption: %s\n", Text(window).c_str());
    EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(&walk));
    std::fflush(stdout);
    if (!walk.select.empty() && !walk.selected) {
        std::fprintf(stderr, "qvwindow: no entry \"%s\"\n", walk.select.c_str());
        return 1;
    }
    return 0;
}
