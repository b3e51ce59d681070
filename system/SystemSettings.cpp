/*
 * The Windows facts behind "Get System Settings", and the registration of that command.
 * TWindowsFacts answers each TSystemFacts question with a system call, a registry read or a
 * version resource. It caches only the OS facts, after their first query. Token questions go
 * through TToken, which opens the thread's or the process's token and fetches one information
 * class at a time. The command builds a new TWindowsFacts for each run, inside a registry view
 * scope, and passes it to SystemSetting.
 */
#include "SystemSettings.h"

#include <windows.h>

#include <vector>

#include "Bitness.h"
#include "DispatchTable.h"
#include "FileQueries.h"
#include "OsLevel.h"
#include "Registry.h"
#include "VersionResource.h"
#include "VirtualMachineProbe.h"
#include "Wow64.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// ---- the token ----

class TToken {
  public:
    // The thread's token when it has one, else the process's.
    TToken() {
        // The thread token is opened with the process's own security, and the call fails when the
        // thread is not impersonating; the process token is used then.
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token_) &&
            !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_))
            token_ = nullptr;
    }
    ~TToken() {
        if (token_) CloseHandle(token_);
    }
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;

    std::vector<BYTE> Information(TOKEN_INFORMATION_CLASS kind) const {
        DWORD size = 0;
        if (!token_) return {};
        // The first call only reports the size needed. A zero size or a failed second call yields
        // empty data, which callers treat as no answer.
        GetTokenInformation(token_, kind, nullptr, 0, &size);
        std::vector<BYTE> data(size);
        if (size == 0 || !GetTokenInformation(token_, kind, data.data(), size, &size)) return {};
        return data;
    }

  private:
    HANDLE token_ = nullptr;
};

// Membership whatever the group's attributes (also a deny-only group counts).
bool TokenHasBuiltinGroup(uint32_t rid) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID wanted = nullptr;
    // Builds S-1-5-32-rid, for example S-1-5-32-544 for rid 544, and compares it against every
    // group in the token.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0,
                                  &wanted))
        return false;
    const std::vector<BYTE> data = TToken().Information(TokenGroups);
    bool found = false;
    if (!data.empty()) {
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(data.data());
        for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
            found = EqualSid(groups->Groups[i].Sid, wanted) != 0;
    }
    FreeSid(wanted);
    return found;
}

struct TAccount {
    std::string name, domain;
};

TAccount TokenAccount() {
    const std::vector<BYTE> data = TToken().Information(TokenUser);
    if (data.empty()) return {};
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    // Name and domain each get 256 chars, and any failure leaves both empty.
    if (!LookupAccountSidA(nullptr, reinterpret_cast<const TOKEN_USER*>(data.data())->User.Sid,
                           name, &nameSize, domain, &domainSize, &use))
        return {};
    return {name, domain};
}

// ---- the registry ----

std::optional<DWORD> RegistryNumber(HKEY k, const char* value) {
    DWORD type = 0, number = 0, size = sizeof number;
    // Only a REG_DWORD counts; a missing value or any other type gives nullopt.
    if (RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return number;
}

std::string SystemFile(const char* name) {
    char folder[MAX_PATH];
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // Gives empty text when the system folder cannot be read or its path does not fit.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(folder, n) + "\\" + name;
}

class TScreenContext {
  public:
    TScreenContext() : dc_(GetDC(nullptr)) {}
    ~TScreenContext() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    TScreenContext(const TScreenContext&) = delete;
    TScreenContext& operator=(const TScreenContext&) = delete;
    // Without a screen DC the caller's fallback is returned: 0 for bits per pixel, -1 for pixels
    // per inch.
    int Caps(int index, int none) const { return dc_ ? GetDeviceCaps(dc_, index) : none; }

  private:
    HDC dc_;
};

class TWindowsFacts : public TSystemFacts {
  public:
    TOsFacts Os() override {
        // Queried once per facts object; every later Os() call returns the cached copy.
        if (!os_) os_ = SystemOsFacts();
        return *os_;
    }
    bool InBuiltinGroup(uint32_t rid) override { return TokenHasBuiltinGroup(rid); }
    uint64_t TotalMemory32() override {
        MEMORYSTATUS status = {};
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        return status.dwTotalPhys;
    }
    uint64_t TotalMemory64() override {
        MEMORYSTATUSEX status = {};
        status.dwLength = sizeof status;
        return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : TotalMemory32();
    }
    int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
    int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
    int BitsPerPixel() override { return TScreenContext().Caps(BITSPIXEL, 0); }
    int PixelsPerInch() override { return TScreenContext().Caps(LOGPIXELSX, -1); }
    std::optional<uint16_t> SystemLanguage() override {
        unsigned length = 0;
        const auto* translation = static_cast<const WORD*>(win::QueryVersionValue(
            VersionResource(SystemFile("winver.exe")), L"\\VarFileInfo\\Translation", length));
        // The translation table holds pairs of WORDs, language then code page. Less than one pair
        // means there is no language.
        if (!translation || length < 2 * sizeof(WORD)) return std::nullopt;
        return translation[0];
    }
    std::string LanguageName(uint16_t language) override {
        char name[256];
        const DWORD n = VerLanguageNameA(language, name, sizeof name);
        // Gives empty text when the call fails or the name fills the whole buffer.
        return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
    }
    std::string RegisteredValue(const char* name) override {
        const char* key = Os().nt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                                  : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
        // The key is picked by NT. The last argument asks for the 64-bit view when the current
        // view is the 64-bit one.
        return win::ReadRegistryString(HKEY_LOCAL_MACHINE, key, name,
                                       win::RegistryView() == KEY_WOW64_64KEY);
    }
    TFileVersion ShellBrowserVersion() override { return FileVersionOf(SystemFile("shdocvw.dll")); }
    std::optional<uint32_t> WebServerVersion() override {
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, KEY_READ, &k) !=
            ERROR_SUCCESS)
            return std::nullopt;
        const auto major = RegistryNumber(k, "MajorVersion");
        const auto minor = RegistryNumber(k, "MinorVersion");
        RegCloseKey(k);
        if (!major || !minor) return std::nullopt;
        // Major 7 and minor 5 give 75, and a missing value on either side gives nullopt.
        return *major * 10 + *minor;
    }
    // The web server's own administration is not part of this engine: without a
    // local web server there is no account to name, and with one the lookup is
    // not available here either.
    std::string WebServerAnonymousUser() override { return {}; }
    std::string UserName() override {
        // On NT the name comes from the token, so an impersonating thread reports the impersonated
        // account; other systems ask GetUserNameA.
        if (Os().nt) return TokenAccount().name;
        char name[256];
        DWORD size = sizeof name;
        return GetUserNameA(name, &size) ? std::string(name) : std::string();
    }
    std::string ComputerName() override {
        char name[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD size = sizeof name;
        // On success size holds the name's length without the terminator.
        return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
    }
    std::string UserDomain() override { return TokenAccount().domain; }
    bool Wow64() override { return win::Is64BitWindows(); }
    bool TabletPc() override { return GetSystemMetrics(SM_TABLETPC) != 0; }
    bool MediaCenter() override { return GetSystemMetrics(SM_MEDIACENTER) != 0; }
    bool VMware() override { return VMwareBackdoorAnswers(); }
    bool VirtualPc() override { return VirtualPcInstructionRuns(); }
    std::string BrowserVersionText() override {
        return win::ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer",
                                       "Version");
    }
    std::optional<uint16_t> NativeArchitecture() override {
        using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
        // The function is looked up at run time, so this code also loads where kernel32 lacks it;
        // in that case the result is nullopt.
        const auto fn = reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo")));
        if (!fn) return std::nullopt;
        SYSTEM_INFO info = {};
        fn(&info);
        return info.wProcessorArchitecture;
    }
    std::optional<bool> Elevated() override {
        const std::vector<BYTE> data = TToken().Information(TokenElevation);
        // A token that returns no elevation data gives nullopt.
        if (data.size() < sizeof(TOKEN_ELEVATION)) return std::nullopt;
        return reinterpret_cast<const TOKEN_ELEVATION*>(data.data())->TokenIsElevated != 0;
    }

  private:
    std::optional<TOsFacts> os_;
};

void GetSystemSettingsCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    const std::string result = run.ResultAsWritten(1);
    const int64_t number = run.Integer(2);
    // A number outside 0 to 89 stores empty text without building any facts.
    const bool known = number >= 0 && number <= kLastSystemSetting;
    run.SetResult(result,
                  known ? SystemSetting(static_cast<int>(number), *MakeWindowsSystemFacts()) : "");
}

}  // namespace

std::unique_ptr<TSystemFacts> MakeWindowsSystemFacts() {
    return std::make_unique<TWindowsFacts>();
}

void RegisterSystemSettingsCommand(TDispatchTable& table) {
    table.Register("Get System Settings", GetSystemSettingsCommand);
}

}  // namespace qv
