// The engine's 64-bit mode ("Win32", "x64" or "ia64"): it decides the registry
// view and whether file-system redirection is switched off around file and
// registry work. The mode itself is portable; the switching is installed by the
// Windows build (platform/Wow64), so portable handlers can ask for it too.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kModeWin32 = "Win32";

// The process-wide mode; "Win32" until a script or a loaded selection sets it.
std::string BitnessMode();
void SetBitnessMode(std::string_view mode);
// "Set 64 Bit Mode": win32, then ia64, then x64 true sets the mode; the last true
// flag wins; all false leaves the mode alone.
void ApplySet64BitMode(bool win32, bool ia64, bool x64);
// The spelling of a known mode ("x64" for "X64"), or empty for an unknown text.
std::string CanonicalBitnessMode(std::string_view text);

// The registry access flag of a mode: 0 on a 32-bit system, the 64-bit view
// (256) when the mode is not "Win32", else the 32-bit view (512).
unsigned RegistryViewFlagFor(bool system64, std::string_view mode);

// Switching of the calling thread's file-system redirection, installed by the
// Windows build: off returns false when it did not switch (32-bit system, no
// support); restore undoes a switch.
using RedirectionOffFn = bool (*)(void** previous);
using RedirectionRestoreFn = void (*)(void* previous);
void InstallRedirectionSwitch(RedirectionOffFn off, RedirectionRestoreFn restore);

// Switches the calling thread's file-system redirection off while it lives, when
// the mode is not "Win32", at most once per thread: an inner scope on a thread
// whose redirection is already off does nothing, and only the scope that
// switched it restores it.
class TRedirectionScope {
  public:
    TRedirectionScope();
    ~TRedirectionScope();
    TRedirectionScope(const TRedirectionScope&) = delete;
    TRedirectionScope& operator=(const TRedirectionScope&) = delete;

  private:
    bool switched_ = false;
    void* previous_ = nullptr;
};

}  // namespace qv
