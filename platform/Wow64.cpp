/*
 * Supplies the engine's WoW64 hooks: switching file-system redirection off and back, and the
 * registry view flag that registry access adds. The switching uses kernel32 functions looked up on
 * first use, and InstallWow64Switching hands both functions to InstallRedirectionSwitch. A
 * TRegistryViewScope sets the shared view from BitnessMode() while it lives and resets it to the
 * default view afterwards. RegistryView() returns that shared view once a scope has set it, and
 * the default view before then.
 */
#include "Wow64.h"

#include "Bitness.h"

namespace qv::win {

namespace {

// Looked up at run time: 32-bit Windows before XP SP2 has none of them.
template <typename Fn>
Fn Kernel32(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

bool RedirectionOff(void** previous) {
    // The static looks the address up once per process. A null address makes the switch report
    // false, and no redirection state is touched.
    static const auto disable = Kernel32<DisableFn>("Wow64DisableWow64FsRedirection");
    return Is64BitWindows() && disable && disable(previous);
}

void RedirectionRestore(void* previous) {
    static const auto revert = Kernel32<RevertFn>("Wow64RevertWow64FsRedirection");
    if (revert) revert(previous);
}

REGSAM g_view = 0;
bool g_viewSet = false;

}  // namespace

void InstallWow64Switching() {
    InstallRedirectionSwitch(&RedirectionOff, &RedirectionRestore);
}

REGSAM DefaultRegistryView() {
    return RegistryViewFlagFor(Is64BitWindows(), kModeWin32);
}

REGSAM RegistryView() {
    return g_viewSet ? g_view : DefaultRegistryView();
}

TRegistryViewScope::TRegistryViewScope() {
    g_view = RegistryViewFlagFor(Is64BitWindows(), BitnessMode());
    g_viewSet = true;
}

TRegistryViewScope::~TRegistryViewScope() {
    g_view = DefaultRegistryView();
}

std::string SystemFolder(bool x64) {
    char buf[MAX_PATH] = {};
    // GetSystemWow64DirectoryA is asked only on 64-bit Windows in 32-bit mode. It returns 0 on
    // failure, or the needed size when MAX_PATH is too small; either result falls back to the
    // native system folder.
    UINT n = !x64 && Is64BitWindows() ? GetSystemWow64DirectoryA(buf, MAX_PATH) : 0;
    if (n == 0 || n >= MAX_PATH) n = GetSystemDirectoryA(buf, MAX_PATH);
    return n && n < MAX_PATH ? std::string(buf, n) : std::string();
}

}  // namespace qv::win
