// The engine's main program: reads the command line, creates the support
// folder, shows the start-up forms, loads the script image appended to its own
// executable, extracts the resource archive, runs the script, cleans up and
// ends with the exit code.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DialogHost.h"
#include "DispatchTable.h"
#include "EngineDispatch.h"
#include "EngineMessages.h"
#include "EngineRunHost.h"
#include "ExternalNames.h"
#include "Localization.h"
#include "ModuleImage.h"
#include "NativeFiles.h"
#include "PathText.h"
#include "PeImage.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "SetupForms.h"
#include "SetupLog.h"
#include "SevenZipWrap.h"
#include "SupportFolder.h"
#include "SystemLibrary.h"
#include "TextCompare.h"
#include "TextUtil.h"
#include "VariableManager.h"
#include "WideFiles.h"
#include "WindowTitle.h"
#include "WindowsRestart.h"
#include "WindowsVersion.h"
#include "Wow64.h"
#include "mscriptexec.h"

namespace {

constexpr int kExitException = 11;
constexpr int kExitNoImage = 13;
constexpr int kExitNoResources = 14;
constexpr int kExitBadResources = 15;

// The engine's one variable store, for the whole process.
qv::TVariableManager g_store(true);
qv::ScriptVariables g_vars(g_store);

// A start-up step that ends the run with an exit code (after the clean-up); the
// cause goes to the setup log.
struct StartupStop {
    int exitCode;
    std::string cause;
};

// The engine's own paths are UTF-16: a setup folder or a temporary folder
// outside the ANSI code page, or past MAX_PATH, works like any other.
struct TStartup {
    qv::TCommandLine cmd;
    std::wstring exePath, engineFolder, baseName, tempFolder, supportFolder, resourceArchive;
    HANDLE supportClaim = INVALID_HANDLE_VALUE;  // held while the run lasts
    bool showForms = false;
    std::string messageFileError;  // logged once the setup log is known
    qv::TSetupSplash splash;
    qv::TSetupInit init;
    // The exit code, why (the log's last line) and whether to ask for a restart.
    qv::TExitChoice ending;
};

void Log(std::string_view line) {
    qv::SetupLog().WriteLine(line);
}

void Log(std::wstring_view line) {
    qv::SetupLog().WriteLine(line);
}

void ShowError(const TStartup& s, const std::string& text) {
    if (s.cmd.silent) return;
    MessageBoxA(nullptr, text.c_str(), qv::WizardTitle(g_vars).c_str(), MB_OK | MB_ICONERROR);
}

// The line that tells why start-up ended the run with its exit code.
std::string StopLine(int exitCode, const std::string& cause) {
    return qv::ExitLogLine({exitCode, qv::OneLine(cause)});
}

// Step 2: mark the setup as a host application for the shell (Windows 7 and
// later), or tell the compatibility assistant to leave it alone (Vista).
void ApplyShellCompatibility(const std::wstring& exePath) {
    HKEY key = nullptr;
    if (qv::WindowsVersionAtLeast(6, 1, false)) {
        const std::wstring name = exePath.substr(exePath.find_last_of(L'\\') + 1);
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (L"Applications\\" + name).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, L"IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                           sizeof(wchar_t));
            RegCloseKey(key);
        }
    } else if (qv::WindowsVersionAtLeast(6, 0, false)) {
        const wchar_t* persisted =
            L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
            L"Assistant\\Persisted";
        if (RegCreateKeyExW(HKEY_CURRENT_USER, persisted, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            const DWORD value = 32;
            RegSetValueExW(key, exePath.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value);
            RegCloseKey(key);
        }
    }
}

// Step 3: the engine folder, base name and temporary folder.
void ComputeFolders(TStartup& s) {
    s.exePath = qv::win::OwnExecutablePath();
    const size_t slash = s.exePath.find_last_of(L'\\');
    s.engineFolder = s.exePath.substr(0, slash + 1);
    s.baseName = s.exePath.substr(slash + 1);
    if (const size_t dot = s.baseName.rfind(L'.'); dot != std::wstring::npos) s.baseName.erase(dot);
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    s.tempFolder = qv::WithBackslash(std::wstring(buf, n <= MAX_PATH ? n : 0));
    CreateDirectoryW(qv::win::ApiPath(s.tempFolder).c_str(), nullptr);
}

// Step 4: the engine message table that the archive library carries after its
// PE image goes to lang.loc which selects the messages of the user's language.
void SelectEngineMessageLanguage(TStartup& s) {
    const std::wstring library = s.engineFolder + L"vro.lib";
    HMODULE module =
        LoadLibraryExW(qv::win::ApiPath(library).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return;
    try {
        const std::string bytes = qv::win::ReadWholeFile(library);
        auto stub = qv::PeStubSize(bytes);
        // A library that still has its linker symbols carries no message file.
        const uint32_t symbols = qv::PeSymbolTableOffset(bytes);
        if (stub && *stub < bytes.size() && !(symbols != 0 && symbols >= *stub)) {
            const std::string_view overlay =
                std::string_view(bytes).substr(static_cast<size_t>(*stub));
            const std::wstring langLoc = s.tempFolder + L"lang.loc";
            if (qv::win::WriteWholeFile(langLoc, overlay))
                s.messageFileError = qv::ApplyMessageFile(overlay, "lang.loc");
            qv::win::DeleteAnyFile(langLoc);
        }
    } catch (const std::exception&) {
        // Without a readable library the built-in messages are used.
    }
    FreeLibrary(module);
}

// Step 9: the splash and the initialization form.
void ShowStartupForms(TStartup& s) {
    Log("  <SetupSplash>");
    s.showForms = !s.cmd.silent && !s.cmd.update;
    if (!s.showForms) return;
    s.init.Create(s.supportFolder);
    const bool splash = s.splash.Show(s.engineFolder + L"setup.bmp");
    s.init.ShowBeside(splash ? &s.splash : nullptr);
}

// Step 11 passes the image through <temp>vro.tmp. When that name cannot be
// used (a folder of that name, a file another program holds open), a unique
// name in the same folder serves, and the log says which.
std::wstring WriteImageFile(const TStartup& s, std::string_view bytes) {
    const std::wstring fixed = s.tempFolder + L"vro.tmp";
    if (qv::win::WriteWholeFile(fixed, bytes)) return fixed;
    const DWORD why = GetLastError();
    wchar_t unique[MAX_PATH + 1] = {};
    if (GetTempFileNameW(s.tempFolder.c_str(), L"vro", 0, unique) &&
        qv::win::WriteWholeFile(unique, bytes)) {
        Log(L"      vro.tmp cannot be used (error " + qv::win::Widen(std::to_string(why)) +
            L"), using " + unique);
        return unique;
    }
    if (unique[0]) qv::win::DeleteAnyFile(unique);
    throw std::runtime_error("Cannot write the script image to " + qv::win::Narrow(fixed) +
                             " (error " + std::to_string(why) + ")");
}

// Steps 10 to 12: the script image after the engine's own PE sections.
qv::TScriptImage LoadOwnImage(TStartup& s) {
    Log("    <StubSize>");
    const uint64_t stubSize = qv::win::OwnStubSize();
    auto bytes = qv::win::ReadFileFrom(s.exePath, stubSize);
    if (!bytes) {
        ShowError(s, "For internal use only");
        throw StartupStop{kExitNoImage, "no script image follows the engine in \"" +
                                            qv::win::Narrow(s.exePath) +
                                            "\" (the engine is not a packaged setup)"};
    }
    Log("    </StubSize>");
    Log("    <StubData>");
    const std::wstring tmp = WriteImageFile(s, *bytes);
    bytes.reset();
    Log("    </StubData>");
    Log("    <GlobalLists>");
    qv::TScriptImage image;
    try {
        image = qv::LoadScriptImage(qv::win::ReadWholeFile(tmp));
    } catch (...) {
        qv::win::DeleteAnyFile(tmp);
        throw;
    }
    qv::win::DeleteAnyFile(tmp);
    Log("    </GlobalLists>");
    return image;
}

// Step 13: the resource archive into the support folder.
void ExtractResources(TStartup& s) {
    Log("    <ExtractArchive>");
    if (!qv::win::PathExists(s.resourceArchive)) {
        ShowError(s, qv::EngineMessage(qv::kMsgResourceNotFound));
        throw StartupStop{kExitNoResources, "Setup resource not found: \"" +
                                                qv::win::Narrow(s.resourceArchive) + "\""};
    }
    // The library's ANSI calls where the code page holds both paths, else its wide ones.
    std::string error;
    const bool ansi = qv::win::FitsAnsi(s.resourceArchive) && qv::win::FitsAnsi(s.supportFolder);
    const bool extracted =
        ansi ? ExtractAll(qv::win::Narrow(s.resourceArchive), "", qv::win::Narrow(s.supportFolder),
                          nullptr, true, true, error)
             : ExtractAll(s.resourceArchive, "", s.supportFolder, nullptr, true, true, error);
    if (!extracted) {
        ShowError(s, qv::EngineMessage(qv::kMsgResourceDecompression));
        throw StartupStop{kExitBadResources, "Setup resource decompression failure: \"" +
                                                 qv::win::Narrow(s.resourceArchive) + "\" into \"" +
                                                 qv::win::Narrow(s.supportFolder) + "\": " + error};
    }
    Log("    </ExtractArchive>");
    if (s.showForms) {
        s.init.ReloadPicture();  // the archive may carry its own picture
        s.init.Repaint();
    }
}

// Step 14: the Windows Installer package and patch beside the engine.
void CopyPackages(TStartup& s) {
    Log("    <ResourcePath>");
    for (const wchar_t* ext : {L".msi", L".msp"}) {
        const std::wstring from = qv::win::ApiPath(s.engineFolder + s.baseName + ext);
        const std::wstring to = qv::win::ApiPath(s.supportFolder + s.baseName + ext);
        if (CopyFileW(from.c_str(), to.c_str(), FALSE))
            SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    Log("    </ResourcePath>");
}

// Step 15: the dialog host (with its hidden host form) and one preloaded dialog
// form per enabled "Display Dialog" command, read from <support folder><name>.dfm.
std::unique_ptr<qv::TDialogHost> PreloadDialogs(TStartup& s, const qv::TScriptImage& image) {
    Log("    <Dialogs>");
    auto host = std::make_unique<qv::TDialogHost>(g_vars, s.supportFolder);
    int count = 0;
    for (size_t i = 0; i < image.CommandCount(); ++i)
        count += image.CommandNames[i] == "Display Dialog" && image.IsEnabled(i);
    if (s.showForms) {
        s.init.SetProgressRange(0, count, 1);
        s.init.Repaint();
    }
    for (size_t i = 0; i < image.CommandCount(); ++i) {
        if (image.CommandNames[i] != "Display Dialog" || !image.IsEnabled(i)) continue;
        const std::string name = qv::GetParameter(image, i, 1);
        host->LoadDialog(qv::TDialogCommands::KeyOf(i),
                         s.supportFolder + qv::win::Widen(name) + L".dfm");
        if (s.showForms) {
            s.init.StepProgress();
            s.init.Repaint();
            s.splash.Repaint();
        }
    }
    Log("    </Dialogs>");
    return host;
}

// After the run: a build whose media is cached per web media block (kind 2) and
// that does not keep its sources drops every cached folder but OFFLINE; the
// engine cache, where an installation made one, is hidden and compressed as
// ZEPH_COMPRESS_INSTALLER_CACHE asks. (Saving the instance data comes with the
// instance registration.)
void FinishEngineCache(const qv::TScriptImage& image) {
    const qv::CacheIdentity id{g_vars.GetVariable(qv::var::OVERRIDECACHE), image.ProductCode,
                               image.RevisionCode};
    const std::string cache = qv::EngineCache(id, IsUserAnAdmin() != FALSE);
    if (!qv::win::PathExists(qv::win::Widen(cache))) return;
    const std::string keep = qv::ExpandCompilerVariables(image, "#CACHESOURCES#");
    if (image.BuildKind == 2 && qv::SameTextAscii(keep, "FALSE")) {
        // The offline media folder is kept whole, with what lies below it.
        const std::string offline = qv::AsciiUpperCase(cache + "OFFLINE\\");
        for (const std::wstring& wideFolder : qv::ListSubfolders(qv::win::Widen(cache), true)) {
            const std::string folder = qv::win::Narrow(wideFolder);
            const std::string name = folder.substr(folder.find_last_of('\\') + 1);
            const bool inOffline = qv::AsciiUpperCase(folder + "\\").rfind(offline, 0) == 0;
            if (!inOffline && !qv::SameTextAscii(name, "OFFLINE")) qv::DeleteFolderTree(wideFolder);
        }
    }
    SetFileAttributesA(cache.c_str(), GetFileAttributesA(cache.c_str()) | FILE_ATTRIBUTE_HIDDEN);
    qv::SetFolderCompression(
        cache, qv::TextToBool(g_vars.GetVariable(qv::var::ZEPH_COMPRESS_INSTALLER_CACHE)));
}

// Step 19: the support folder goes, also after failures.
void DeleteSupportFolder(TStartup& s) {
    if (s.supportClaim != INVALID_HANDLE_VALUE) CloseHandle(s.supportClaim);
    s.supportClaim = INVALID_HANDLE_VALUE;
    Log("  <CachedSupportDir>");
    if (!s.supportFolder.empty() && qv::win::PathExists(s.supportFolder))
        qv::DeleteFolderTree(s.supportFolder);
    Log("  </CachedSupportDir>");
}

// A restart the run ended with is asked for once the run is saved and its
// support folder gone: Windows may end the engine at any moment after.
void RequestRestart(TStartup& s) {
    if (!s.ending.restart) return;
    const unsigned long error = qv::win::RequestWindowsRestart();
    const std::string text = error ? qv::native::SystemErrorText(error) : std::string();
    Log(error ? "    Restart of Windows refused: " + text : std::string("    Restart of Windows requested"));
    s.ending = qv::AfterRestartRequest(s.ending, text);
}

// Why the run ends with its code, as the log's last line before the end tag.
void EndLog(const TStartup& s) {
    if (const std::string line = qv::ExitLogLine(s.ending); !line.empty()) Log(line);
    Log("</Quorvane>");
}

// The media the engine ran from is gone (a disc taken out): the drive is not
// a fixed one and the engine's folder no longer exists.
bool MediaEjected(const std::wstring& engineFolder) {
    const bool unc = engineFolder.rfind(L"\\\\", 0) == 0;
    const UINT type = unc ? DRIVE_REMOTE : GetDriveTypeW(engineFolder.substr(0, 3).c_str());
    return type != DRIVE_FIXED && !qv::win::PathExists(engineFolder);
}

// The end of a run whose media went: the instance data is saved (the run's
// end did it), the support folder goes, and the process ends at once with its
// code; the cached sources are left as they are.
[[noreturn]] void EjectedMediaEnd(TStartup& s, qv::TScriptImage& image) {
    Log("  </RunScript>");
    Log("  <Free>");
    image = qv::TScriptImage();
    Log("  </Free>");
    s.init.Hide();
    s.splash.Hide();
    DeleteSupportFolder(s);
    Log("  <RemovableMediaPrematureEject>");
    Log("  </RemovableMediaPrematureEject>");
    RequestRestart(s);
    EndLog(s);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(s.ending.code));
    ExitProcess(static_cast<UINT>(s.ending.code));  // not reached
}

// Steps 10 to 18.
void LoadAndRun(TStartup& s) {
    qv::TScriptImage image = LoadOwnImage(s);
    ExtractResources(s);
    CopyPackages(s);
    std::unique_ptr<qv::TDialogHost> dialogs = PreloadDialogs(s, image);
    if (s.showForms) {
        s.init.Hide();
        s.splash.Hide();
    }
    Log("  </SetupSplash>");
    Log("  <RunScript>");
    {
        const qv::TDispatchTable dispatch = qv::MakeEngineDispatch();
        // The script sees its folders as ANSI text.
        using qv::win::Narrow;
        const std::string package = Narrow(s.supportFolder + s.baseName + L".msi");
        qv::TStartupValues values;
        values.engineFolder = Narrow(s.engineFolder);
        values.exeFile = Narrow(s.exePath.substr(s.engineFolder.size()));
        values.tempFolder = Narrow(s.tempFolder);
        values.supportFolder = Narrow(s.supportFolder);
        values.commandLineTail = s.cmd.tail;
        values.logPath = s.cmd.logPath;
        values.packagePath = package;
        values.policyPath = s.cmd.policyPath;
        values.packageSfxPath = s.cmd.packagePath;
        qv::TEngineRunHost host(g_vars, std::move(values), image, *dialogs);
        s.ending = qv::RunScriptToEnd(image, g_vars, host, dispatch, package);
    }
    dialogs.reset();  // the dialog forms and the host form
    if (MediaEjected(s.engineFolder)) EjectedMediaEnd(s, image);
    Log("  </RunScript>");
    try {
        FinishEngineCache(image);
    } catch (const std::exception& e) {
        // The cache is tidied on a best-effort basis; the run's result stands.
        Log("    Engine cache not tidied: " + qv::OneLine(e.what()));
    }
    Log("  <Free>");
    image = qv::TScriptImage();
    Log("  </Free>");
}


}  // namespace

static int RunEngine() {
    qv::HardenLibrarySearch();
    SetFileApisToANSI();
    qv::win::InstallLocaleTextCompare();
    qv::win::InstallWow64Switching();

    TStartup s;
    ApplyShellCompatibility(qv::win::OwnExecutablePath());  // its errors are ignored
    ComputeFolders(s);
    SelectEngineMessageLanguage(s);
    s.resourceArchive = s.engineFolder + s.baseName + L".res";
    // Switches and overrides are ANSI text for the script; the log file takes
    // its path from the same rules applied to the arguments as typed.
    std::vector<std::string> args, utf8Args;
    for (const std::wstring& arg : qv::win::OwnArguments()) {
        args.push_back(qv::win::Narrow(arg));
        utf8Args.push_back(qv::win::WideToUtf8(arg));
    }
    s.cmd = qv::ParseCommandLine(args, GetCommandLineA());
    g_vars.SetSilent(s.cmd.silent);
    g_vars.SetOverrideList(s.cmd.overrides);
    qv::SetupLog().SetPath(qv::win::Utf8ToWide(qv::ParseCommandLine(utf8Args, "").logPath));
    Log("<Quorvane>");
    if (!s.messageFileError.empty()) Log("    " + qv::OneLine(s.messageFileError));

    try {
        Log("    <SupportDir>");
        qv::RemoveAbandonedSupportFolders(s.tempFolder);
        s.supportFolder = qv::CreateSupportFolder(s.tempFolder);
        s.supportClaim = qv::ClaimSupportFolder(s.supportFolder);
        Log("    </SupportDir>");
        ShowStartupForms(s);
        LoadAndRun(s);
    } catch (const StartupStop& stop) {
        s.ending = {stop.exitCode, qv::OneLine(stop.cause)};
    } catch (const std::exception& e) {
        const std::string text = std::string("Runtime error in install: ") + e.what();
        s.ending = {kExitException, qv::OneLine(text)};
        ShowError(s, qv::EngineMessage(qv::kMsgRuntimeErrorInstall) + e.what());
    }
    s.init.Hide();
    s.splash.Hide();
    DeleteSupportFolder(s);
    RequestRestart(s);
    EndLog(s);
    return s.ending.code;
}

int main() {
    try {
        return RunEngine();
    } catch (const std::exception& e) {
        // Before the setup log and the support folder exist (the engine's own path
        // or the temporary folder cannot be read): the log gets the line when it can.
        Log(StopLine(kExitException, std::string("Runtime error in install: ") + e.what()));
        return kExitException;
    }
}
