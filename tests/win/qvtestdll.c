/* A library for the self-registration and ODBC tests. DllRegisterServer and
   DllUnregisterServer set and delete HKCU\Software\QuorvaneTestDll "Registered"
   (the library's own path); DllUnregisterServer also sets "Unregistered under"
   to the process id of the parent of the process it runs in (which program
   started the regsvr32 that unloads it); ConfigDSN, the entry the ODBC installer calls in a
   driver's setup library, records each request under the same key as
   "DSN <name>" = "<request>|<user or system>|<driver>|<attributes joined by ;>"
   (the configuration mode the installer set for the request). */
#include <windows.h>

#include <odbcinst.h>
#include <tlhelp32.h>

static HMODULE self;
static const char kKey[] = "Software\\QuorvaneTestDll";

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = module;
    return TRUE;
}

static LONG SetText(const char* name, const char* text) {
    HKEY key;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)lstrlenA(text) + 1);
    RegCloseKey(key);
    return rc;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
    char path[MAX_PATH];
    GetModuleFileNameA(self, path, MAX_PATH);
    return SetText("Registered", path) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

static DWORD ParentProcessId(void) {
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
    HKEY key;
    char parent[16];
    wsprintfA(parent, "%lu", (unsigned long)ParentProcessId());
    SetText("Unregistered under", parent);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return S_OK;
    RegDeleteValueA(key, "Registered");
    RegCloseKey(key);
    return S_OK;
}

__declspec(dllexport) BOOL WINAPI
    ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes) {
    char name[256] = "DSN ", text[1024];
    const char* a;
    int n;
    (void)parent;
    UWORD mode = ODBC_USER_DSN;
    SQLGetConfigMode(&mode);
    n = wsprintfA(text, "%u|%s|%s|", (unsigned)request, mode == ODBC_SYSTEM_DSN ? "system" : "user",
                  driver ? driver : "");
    for (a = attributes; a && *a; a += lstrlenA(a) + 1) {
        if (n + lstrlenA(a) + 2 >= (int)sizeof text) break;
        if (a != attributes) text[n++] = ';';
        lstrcpyA(text + n, a);
        n += lstrlenA(a);
        if (a[0] == 'D' && a[1] == 'S' && a[2] == 'N' && a[3] == '=')
            lstrcpynA(name + 4, a + 4, (int)sizeof name - 4);
    }
    return SetText(name, text) == ERROR_SUCCESS;
}
