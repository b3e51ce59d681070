// Starts a setup and prints the milliseconds from its process start to its first
// wizard page painted, then ends it:
//   first-page-probe WINDOWCLASS SETUP.exe [ARGS...]
// "Painted": a visible top-level window of that class belongs to the process, it
// has no invalid region left, and its thread has answered a sent message (so it
// is back in its message loop after painting). Exit code 0, or 1 when no page
// appeared within 60 s.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    DWORD pid;
    const char* windowClass;
    HWND found = nullptr;
};

BOOL CALLBACK FindPage(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    if (pid != s->pid || !IsWindowVisible(w) || lstrcmpA(name, s->windowClass) != 0) return TRUE;
    s->found = w;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: first-page-probe WINDOWCLASS SETUP.exe [ARGS...]\n");
        return 2;
    }
    std::string cmd = "\"" + std::string(argv[2]) + "\"";
    for (int i = 3; i < argc; ++i) cmd += " " + std::string(argv[i]);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::printf("cannot start %s\n", argv[2]);
        return 2;
    }
    int code = 1;
    for (;;) {
        QueryPerformanceCounter(&now);
        const double ms = 1000.0 * double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
        if (ms > 60000) break;
        Search s{pi.dwProcessId, argv[1]};
        EnumWindows(FindPage, reinterpret_cast<LPARAM>(&s));
        DWORD_PTR answer = 0;
        if (s.found && !GetUpdateRect(s.found, nullptr, FALSE) &&
            SendMessageTimeoutA(s.found, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer)) {
            std::printf("%.1f\n", ms);
            code = 0;
            break;
        }
        Sleep(1);
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}
