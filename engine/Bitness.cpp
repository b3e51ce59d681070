/*
 * Keeps the process-wide 64-bit mode behind a mutex, plus the redirection switch functions that
 * the Windows build installs. TRedirectionScope combines both with a per-thread flag, so nested
 * scopes on one thread switch redirection off once and only the outermost one restores it.
 */
#include "Bitness.h"

#include <mutex>

#include "TextUtil.h"

namespace qv {

namespace {

std::mutex g_modeLock;
std::string g_mode(kModeWin32);
RedirectionOffFn g_off = nullptr;
RedirectionRestoreFn g_restore = nullptr;
// Per thread because redirection is switched for the calling thread; it is true while some live
// scope on this thread has switched it off.
thread_local bool t_redirectionOff = false;

}  // namespace

std::string BitnessMode() {
    std::lock_guard<std::mutex> lock(g_modeLock);
    return g_mode;
}

void SetBitnessMode(std::string_view mode) {
    std::lock_guard<std::mutex> lock(g_modeLock);
    g_mode = std::string(mode);
}

// Each true flag overwrites the one before, so with ia64 and x64 both true the mode ends as x64.
void ApplySet64BitMode(bool win32, bool ia64, bool x64) {
    if (win32) SetBitnessMode(kModeWin32);
    if (ia64) SetBitnessMode("ia64");
    if (x64) SetBitnessMode("x64");
}

std::string CanonicalBitnessMode(std::string_view text) {
    for (std::string_view mode : {kModeWin32, std::string_view("x64"), std::string_view("ia64")})
        if (SameTextAscii(text, mode)) return std::string(mode);
    return {};
}

unsigned RegistryViewFlagFor(bool system64, std::string_view mode) {
    if (!system64) return 0;
    // 512 and 256 are the Windows KEY_WOW64_32KEY and KEY_WOW64_64KEY flags. The compare is
    // case-sensitive, so a mode spelled "win32" would pick the 64-bit view.
    return mode == kModeWin32 ? 512u : 256u;
}

void InstallRedirectionSwitch(RedirectionOffFn off, RedirectionRestoreFn restore) {
    g_off = off;
    g_restore = restore;
}

TRedirectionScope::TRedirectionScope() {
    if (!g_off || t_redirectionOff || BitnessMode() == kModeWin32) return;
    // The thread flag is set only when off reports a switch, so after a failed switch later scopes
    // still try again.
    if (g_off(&previous_)) switched_ = t_redirectionOff = true;
}

TRedirectionScope::~TRedirectionScope() {
    if (!switched_) return;
    g_restore(previous_);
    t_redirectionOff = false;
}

}  // namespace qv
