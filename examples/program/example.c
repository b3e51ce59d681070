/* The example product's program: it greets the user with the text that its
   library makes and the greeting of example.ini beside it. */
#include <windows.h>

#include <string.h>

#include "examplelib.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    char path[MAX_PATH];
    char greeting[128];
    char text[256];
    char* slash;
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    if (!GetModuleFileNameA(NULL, path, MAX_PATH)) return 1;
    slash = strrchr(path, '\\');
    if (slash) slash[1] = '\0';
    lstrcatA(path, "example.ini");
    GetPrivateProfileStringA("Example", "Greeting", "Hello", greeting, sizeof greeting, path);
    if (!ExampleGreeting(greeting, text, sizeof text)) return 1;
    MessageBoxA(NULL, text, "Quorvane Example", MB_OK | MB_ICONINFORMATION);
    return 0;
}
