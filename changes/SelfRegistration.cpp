// Self-registration of an installed file: a library through the system's
// regsvr32 (its DllRegisterServer), a program with "/regserver"; a file that
// waits to be replaced at the next restart is registered at the next logon.
// And "Register Library", which registers a file on the spot.
#include "SelfRegistration.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "Bitness.h"
#include "CurrentDirectory.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "PeImage.h"
#include "ProgramLauncher.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv {

using namespace native;

namespace {

// Runs a registering program without a window and waits for it: 0 when it
// ended with exit code 0; the system's error when it did not start;
// ERROR_FUNCTION_FAILED for any other exit code.
DWORD RunHidden(const std::string& program, const std::string& arguments,
                const std::string& folder) {
    win::TProgramStart start;
    start.program = program;
    start.arguments = arguments;
    start.folder = folder;
    start.show = -1;
    start.via = win::TProgramStart::Via::Process;
    start.creationFlags = CREATE_NO_WINDOW;
    DWORD error = 0;
    const int32_t code = win::LaunchProgram(start, win::kNeverGiveUp, &error);
    return error ? error : code == 0 ? 0 : ERROR_FUNCTION_FAILED;
}

// "x64" for a 64-bit image, else "Win32".
std::string ImageMode(const std::string& path) {
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string(kModeWin32);
    char headers[4096];
    DWORD read = 0;
    ReadFile(h, headers, sizeof headers, &read, nullptr);
    CloseHandle(h);
    constexpr uint16_t kMachineAmd64 = 0x8664;
    return PeMachine(std::string_view(headers, read)) == kMachineAmd64 ? "x64"
                                                                       : std::string(kModeWin32);
}

// A run-once value named by 8 hexadecimal characters of a new GUID.
DWORD RegisterAtNextLogon(bool allUsers, const std::string& commandLine) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) return ERROR_FUNCTION_FAILED;
    const std::string name = DigitsText(guid.Data1, 16, 8);
    win::TRegistryViewScope view;
    HKEY key = nullptr;
    LONG rc =
        RegCreateKeyExA(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, reg::kRunOnce, 0,
                        nullptr, 0, KEY_SET_VALUE | win::RegistryView(), nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(commandLine.c_str()),
                        static_cast<DWORD>(commandLine.size() + 1));
    RegCloseKey(key);
    return static_cast<DWORD>(rc);
}

// A type library registered from its own file, or unregistered by its identity.
bool RegisterTypeLibrary(const std::string& file, bool registering) {
    std::wstring path = win::Widen(file);
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) return false;
    HRESULT hr = E_FAIL;
    if (registering) {
        hr = RegisterTypeLib(library, path.data(), nullptr);
    } else if (TLIBATTR* attributes = nullptr; SUCCEEDED(library->GetLibAttr(&attributes))) {
        hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                               attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return SUCCEEDED(hr);
}

// DllRegisterServer or DllUnregisterServer of the library, called in this process.
bool CallRegistrationEntry(const std::string& file, bool registering) {
    HMODULE module =
        LoadLibraryExW(win::Widen(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    using Entry = HRESULT(WINAPI*)();
    const auto entry =
        Bound<Entry>(module, registering ? "DllRegisterServer" : "DllUnregisterServer");
    const bool ok = entry && SUCCEEDED(entry());
    FreeLibrary(module);
    return ok;
}

}  // namespace

bool RegisterLibrary(const std::string& file, bool registering) {
    if (file.empty()) return false;
    const std::string folder = ParentFolder(file);
    win::TDirectoryChange directory(win::Widen(folder));
    const HRESULT com = CoInitialize(nullptr);
    bool ok = false;
    if (HasExtension(file, ".TLB"))
        ok = RegisterTypeLibrary(file, registering);
    else if (HasExtension(file, ".EXE"))
        ok = RunHidden(file, registering ? "/regserver" : "/unregserver", folder) == 0;
    else
        ok = CallRegistrationEntry(file, registering);
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

TNativeExecutor::Outcome TNativeExecutor::SelfRegister(const std::string& target,
                                                       bool replacedAtRestart) {
    const std::string item = "regsvr32 " + target;
    Publish(item, 0);
    return RunRegistration(item, target, true, replacedAtRestart);
}

TNativeExecutor::Outcome TNativeExecutor::RunRegistration(const std::string& item,
                                                          const std::string& target,
                                                          bool registering, bool atNextLogon) {
    const bool program = HasExtension(target, ".EXE");
    const std::string savedMode = BitnessMode();
    if (!program) SetBitnessMode(ImageMode(target));
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        TRedirectionScope redirection;
        // The mode follows the image: the 32-bit or the native system folder's regsvr32.
        const std::string regsvr32 =
            WithBackslash(win::SystemFolder(BitnessMode() != kModeWin32)) + filename::kRegsvr32;
        if (atNextLogon)
            return RegisterAtNextLogon(
                TextToBool(c_.vars.GetVariable(var::ALLUSERS)),
                program ? "\"" + target + "\" /regserver" : regsvr32 + " \"" + target + "\" /s");
        if (program)
            return RunHidden(target, registering ? "/regserver" : "/unregserver",
                             ParentFolder(target));
        return RunHidden(regsvr32, "\"" + target + (registering ? "\" /s" : "\" /u /s"),
                         ParentFolder(target));
    });
    SetBitnessMode(savedMode);
    return outcome;
}

}  // namespace qv
