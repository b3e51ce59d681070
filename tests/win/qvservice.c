/* A tiny service for the service tests. Started, it reports running; asked to
   stop, it ends. Started with arguments, it also writes "<its path>.started"
   with them (one per line) and, when it stops, "<its path>.stopped"; without
   arguments it leaves no file behind (the kill campaign's product). */
#include <windows.h>

static SERVICE_STATUS_HANDLE handle;
static HANDLE stopped;
static int marking;

static void Report(DWORD state) {
    SERVICE_STATUS status = {SERVICE_WIN32_OWN_PROCESS,
                             state,
                             state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0,
                             0,
                             0,
                             0,
                             0};
    SetServiceStatus(handle, &status);
}

static void Mark(const char* suffix, DWORD argc, LPSTR* argv) {
    char path[MAX_PATH + 16];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH), written, k;
    HANDLE h;
    if (!marking || n == 0 || n >= MAX_PATH) return;
    lstrcatA(path, suffix);
    h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return;
    for (k = 1; k < argc; ++k) {
        WriteFile(h, argv[k], (DWORD)lstrlenA(argv[k]), &written, NULL);
        WriteFile(h, "\r\n", 2, &written, NULL);
    }
    CloseHandle(h);
}

static DWORD WINAPI Control(DWORD control, DWORD type, LPVOID data, LPVOID context) {
    (void)type;
    (void)data;
    (void)context;
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        SetEvent(stopped);
    }
    return NO_ERROR;
}

static void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
    stopped = CreateEventA(NULL, TRUE, FALSE, NULL);
    handle = RegisterServiceCtrlHandlerExA(argc ? argv[0] : "", Control, NULL);
    if (!handle) return;
    marking = argc > 1;
    Mark(".started", argc, argv);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopped, INFINITE);
    Mark(".stopped", 0, NULL);
    Report(SERVICE_STOPPED);
}

/* Run as a program with "/regserver" or "/unregserver" (the registration of a
   program), it writes "<its path>.regserver" or ".unregserver" with its current
   folder and a line break, and ends with 0. */
static int RegisterServer(const char* option) {
    char path[MAX_PATH + 16], folder[MAX_PATH + 2] = "";
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH), written;
    HANDLE h;
    if (n == 0 || n >= MAX_PATH) return 1;
    lstrcatA(path, ".");
    lstrcatA(path, option + 1);
    GetCurrentDirectoryA(MAX_PATH, folder);
    lstrcatA(folder, "\r\n");
    h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 1;
    WriteFile(h, folder, (DWORD)lstrlenA(folder), &written, NULL);
    CloseHandle(h);
    return 0;
}

int main(int argc, char** argv) {
    SERVICE_TABLE_ENTRYA table[] = {{(LPSTR) "", ServiceMain}, {NULL, NULL}};
    if (argc == 2 &&
        (lstrcmpA(argv[1], "/regserver") == 0 || lstrcmpA(argv[1], "/unregserver") == 0))
        return RegisterServer(argv[1]);
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
