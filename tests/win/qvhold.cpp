// Test helper: opens a file without sharing (creating it when missing), prints
// "qvhold: holding" and keeps it open for the given seconds (default 60), as
// another program that holds a file locked would.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        std::fprintf(stderr, "usage: qvhold FILE [SECONDS]\n");
        return 2;
    }
    HANDLE h = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("qvhold: cannot open (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("qvhold: holding\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 60) * 1000);
    CloseHandle(h);
    return 0;
}
