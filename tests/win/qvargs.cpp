// Test program: records how it was started, as a program that opens documents
// would see it. Writes qvargs.txt beside itself (UTF-8): the raw command line,
// then one line per argument after the program's own name; and qvargs.start.txt
// with its working folder, "show=" the window state it was given (-1: none) and
// "echo=" the value of the environment variable QV_ECHO. Arguments it also acts
// on (they are recorded too):
//   /exit=N        ends with exit code N (default 0)
//   /sleep=N       waits N milliseconds before it ends
//   /window=TITLE  shows a top-level window (class "QvArgsWindow") with the
//                  title and ends when the window is closed
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 1u, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

bool WriteBeside(const std::wstring& folder, const wchar_t* name, const std::string& text) {
    HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == text.size();
}

LRESULT CALLBACK WindowProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, message, wp, lp);
}

void ShowWindowUntilClosed(const wchar_t* title) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvArgsWindow";
    RegisterClassW(&wc);
    HWND w = CreateWindowW(L"QvArgsWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
    if (!w) return;
    ShowWindow(w, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::string text = Utf8(GetCommandLineW()) + "\r\n";
    int exitCode = 0;
    DWORD sleep = 0;
    const wchar_t* window = nullptr;
    for (int i = 1; i < argc; ++i) {
        text += Utf8(argv[i]) + "\r\n";
        if (std::wcsncmp(argv[i], L"/exit=", 6) == 0)
            exitCode = std::wcstol(argv[i] + 6, nullptr, 10);
        if (std::wcsncmp(argv[i], L"/sleep=", 7) == 0)
            sleep = std::wcstoul(argv[i] + 7, nullptr, 10);
        if (std::wcsncmp(argv[i], L"/window=", 8) == 0) window = argv[i] + 8;
    }
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return 2;
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);
    wchar_t current[MAX_PATH] = {}, echo[256] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    GetEnvironmentVariableW(L"QV_ECHO", echo, 256);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    const std::string start =
        Utf8(current) + "\r\nshow=" + std::to_string(show) + "\r\necho=" + Utf8(echo) + "\r\n";
    if (!WriteBeside(folder, L"qvargs.start.txt", start) ||
        !WriteBeside(folder, L"qvargs.txt", text))
        return 1;
    if (window) ShowWindowUntilClosed(window);
    Sleep(sleep);
    return exitCode;
}
