// "Get System Settings": what each setting number answers, from the facts of the
// machine. The facts come from Windows (SystemSettings.cpp) or, in tests, from a
// table; the decisions here are portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FileVersion.h"
#include "OsFacts.h"

namespace qv {

class TSystemFacts {
  public:
    virtual ~TSystemFacts() = default;
    virtual TOsFacts Os() = 0;
    // The token belongs to the built-in group S-1-5-32-<rid>.
    virtual bool InBuiltinGroup(uint32_t rid) = 0;
    // Total physical memory in bytes, as the 32-bit and the 64-bit memory status report it
    // (the 64-bit one falls back to the 32-bit one where the system lacks it).
    virtual uint64_t TotalMemory32() = 0;
    virtual uint64_t TotalMemory64() = 0;
    // The primary screen: pixels, bits per pixel, horizontal logical pixels per
    // inch (-1 when the screen cannot be queried).
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual int BitsPerPixel() = 0;
    virtual int PixelsPerInch() = 0;
    // The first entry of winver.exe's translation table (its language), and the
    // system's name for a language; nullopt / empty when there is none.
    virtual std::optional<uint16_t> SystemLanguage() = 0;
    virtual std::string LanguageName(uint16_t language) = 0;
    // RegisteredOwner and RegisteredOrganization; empty when missing.
    virtual std::string RegisteredValue(const char* name) = 0;
    virtual TFileVersion ShellBrowserVersion() = 0;  // shdocvw.dll, 0.0.0.0 without
    // The web server's MajorVersion x 10 + MinorVersion; nullopt when missing.
    virtual std::optional<uint32_t> WebServerVersion() = 0;
    virtual std::string WebServerAnonymousUser() = 0;
    virtual std::string UserName() = 0;
    virtual std::string ComputerName() = 0;
    virtual std::string UserDomain() = 0;
    virtual bool Wow64() = 0;
    virtual bool TabletPc() = 0;
    virtual bool MediaCenter() = 0;
    virtual bool VMware() = 0;
    virtual bool VirtualPc() = 0;
    virtual std::string BrowserVersionText() = 0;  // Internet Explorer's "Version"
    // The native processor architecture (PROCESSOR_ARCHITECTURE_*); nullopt when
    // the system cannot report it.
    virtual std::optional<uint16_t> NativeArchitecture() = 0;
    virtual std::optional<bool> Elevated() = 0;
};

inline constexpr int kLastSystemSetting = 89;

// The answer of a setting: "TRUE"/"FALSE" or a text; empty for a number outside 0 to 89.
std::string SystemSetting(int number, TSystemFacts& facts);

}  // namespace qv
