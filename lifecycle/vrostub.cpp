// The engine's main program: reads the command line, creates the support
// folder, shows the start-up forms, loads the script image appended to its own
// executable, extracts the resource archive, runs the script, cleans up and
// ends with the exit code.
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DispatchTable.h"
#include "EngineDispatch.h"
#include "EngineRunHost.h"
#include "ModuleImage.h"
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
#include "WindowTitle.h"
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

struct TStartup {
    qv::TCommandLine cmd;
    std::string exePath, engineFolder, baseName, tempFolder, supportFolder, resourceArchive;
    bool showForms = false;
    qv::TSetupSplash splash;
    qv::TSetupInit init;
    int exitCode = 0;
};

void Log(std::string_view line) {
    qv::SetupLog().WriteLine(line);
}

void ShowError(const TStartup& s, const std::string& text) {
    if (s.cmd.silent) return;
    MessageBoxA(nullptr, text.c_str(), qv::WizardTitle(g_vars).c_str(), MB_OK | MB_ICONERROR);
}

// The line that tells why start-up ended the run with its exit code.
void LogStop(int exitCode, const std::string& cause) {
    Log("    Exit code " + std::to_string(exitCode) + ": " + qv::OneLine(cause));
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("Cannot read \"" + path + "\"");
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Step 2: mark the setup as a host application for the shell (Windows 7 and
// later), or tell the compatibility assistant to leave it alone (Vista).
void ApplyShellCompatibility(const std::string& exePath) {
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&v)) return;
#pragma GCC diagnostic pop
    HKEY key = nullptr;
    if (v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion != 0)) {
        const std::string name = exePath.substr(exePath.find_last_of('\\') + 1);
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ("Applications\\" + name).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(key);
        }
    } else if (v.dwMajorVersion == 6) {
        const char* persisted =
            "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
            "Assistant\\Persisted";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, persisted, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            const DWORD value = 32;
            RegSetValueExA(key, exePath.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value);
            RegCloseKey(key);
        }
    }
}

// Step 3: the engine folder, base name and temporary folder.
void ComputeFolders(TStartup& s) {
    s.exePath = qv::win::OwnExecutablePath();
    const size_t slash = s.exePath.find_last_of('\\');
    s.engineFolder = s.exePath.substr(0, slash + 1);
    s.baseName = s.exePath.substr(slash + 1);
    if (const size_t dot = s.baseName.rfind('.'); dot != std::string::npos) s.baseName.erase(dot);
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    s.tempFolder.assign(buf, n);
    if (!s.tempFolder.empty() && s.tempFolder.back() != '\\') s.tempFolder.push_back('\\');
    CreateDirectoryA(s.tempFolder.c_str(), nullptr);
}

// Step 4: the engine message table that the archive library carries after its
// PE image goes to lang.loc for the language selection, which then deletes it.
void SelectEngineMessageLanguage(const TStartup& s) {
    const std::string library = s.engineFolder + "vro.lib";
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return;
    try {
        const std::string bytes = ReadWholeFile(library);
        auto stub = qv::PeStubSize(bytes);
        if (stub && *stub < bytes.size()) {
            const std::string langLoc = s.tempFolder + "lang.loc";
            if (WriteWholeFile(langLoc, bytes.substr(static_cast<size_t>(*stub)))) {
                // The built-in messages stay until a message table reader exists.
                DeleteFileA(langLoc.c_str());
            }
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
    const bool splash = s.splash.Show(s.engineFolder + "setup.bmp");
    s.init.ShowBeside(splash ? &s.splash : nullptr);
}

// Steps 10 to 12: the script image after the engine's own PE sections.
qv::TScriptImage LoadOwnImage(TStartup& s) {
    Log("    <StubSize>");
    const uint64_t stubSize = qv::win::OwnStubSize();
    auto bytes = qv::LocateScriptImage(s.exePath, stubSize);
    if (!bytes) {
        ShowError(s, "For internal use only");
        throw StartupStop{kExitNoImage, "no script image follows the engine in \"" + s.exePath +
                                            "\" (the engine is not a packaged setup)"};
    }
    Log("    </StubSize>");
    Log("    <StubData>");
    const std::string tmp = s.tempFolder + "vro.tmp";
    if (!WriteWholeFile(tmp, *bytes)) throw std::runtime_error("Cannot write \"" + tmp + "\"");
    Log("    </StubData>");
    Log("    <GlobalLists>");
    qv::TScriptImage image;
    try {
        image = qv::LoadScriptImage(ReadWholeFile(tmp));
    } catch (...) {
        DeleteFileA(tmp.c_str());
        throw;
    }
    DeleteFileA(tmp.c_str());
    Log("    </GlobalLists>");
    return image;
}

// Step 13: the resource archive into the support folder.
void ExtractResources(TStartup& s) {
    Log("    <ExtractArchive>");
    if (!FileExists(s.resourceArchive)) {
        ShowError(s, "Setup resource not found");
        throw StartupStop{kExitNoResources,
                          "Setup resource not found: \"" + s.resourceArchive + "\""};
    }
    std::string error;
    if (!ExtractAll(s.resourceArchive, "", s.supportFolder, nullptr, true, true, error)) {
        ShowError(s, "Setup resource decompression failure");
        throw StartupStop{kExitBadResources, "Setup resource decompression failure: \"" +
                                                 s.resourceArchive + "\" into \"" +
                                                 s.supportFolder + "\": " + error};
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
    for (const char* ext : {".msi", ".msp"}) {
        const std::string from = s.engineFolder + s.baseName + ext;
        const std::string to = s.supportFolder + s.baseName + ext;
        if (CopyFileA(from.c_str(), to.c_str(), FALSE))
            SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    Log("    </ResourcePath>");
}

// Step 15: one preloaded dialog per enabled "Display Dialog" command. Until the
// dialog host exists, this counts and walks them and loads nothing.
void PreloadDialogs(TStartup& s, const qv::TScriptImage& image) {
    Log("    <Dialogs>");
    int count = 0;
    for (size_t i = 0; i < image.CommandCount(); ++i)
        count += image.CommandNames[i] == "Display Dialog" && image.IsEnabled(i);
    if (s.showForms) {
        s.init.SetProgressRange(0, count, 1);
        s.init.Repaint();
    }
    for (size_t i = 0; i < image.CommandCount(); ++i) {
        if (image.CommandNames[i] != "Display Dialog" || !image.IsEnabled(i)) continue;
        if (s.showForms) {
            s.init.StepProgress();
            s.init.Repaint();
            s.splash.Repaint();
        }
    }
    Log("    </Dialogs>");
}

// After the run: a build whose media is cached per web media block (kind 2) and
// that does not keep its sources drops every cached folder but OFFLINE; the
// engine cache, where an installation made one, is hidden and compressed as
// ZEPH_COMPRESS_INSTALLER_CACHE asks. (Saving the instance data comes with the
// instance registration.)
void FinishEngineCache(const qv::TScriptImage& image) {
    const qv::CacheIdentity id{g_vars.GetVariable("OVERRIDECACHE"), image.ProductCode,
                               image.RevisionCode};
    const std::string cache = qv::EngineCache(id, IsUserAnAdmin() != FALSE);
    if (!FileExists(cache)) return;
    const std::string keep = qv::ExpandCompilerVariables(image, "#CACHESOURCES#");
    if (image.BuildKind == 2 && qv::SameTextAscii(keep, "FALSE")) {
        // The offline media folder is kept whole, with what lies below it.
        const std::string offline = qv::AsciiUpperCase(cache + "OFFLINE\\");
        for (const std::string& folder : qv::ListSubfolders(cache, true)) {
            const std::string name = folder.substr(folder.find_last_of('\\') + 1);
            const bool inOffline = qv::AsciiUpperCase(folder + "\\").rfind(offline, 0) == 0;
            if (!inOffline && !qv::SameTextAscii(name, "OFFLINE")) qv::DeleteFolderTree(folder);
        }
    }
    SetFileAttributesA(cache.c_str(), GetFileAttributesA(cache.c_str()) | FILE_ATTRIBUTE_HIDDEN);
    qv::SetFolderCompression(cache,
                             qv::TextToBool(g_vars.GetVariable("ZEPH_COMPRESS_INSTALLER_CACHE")));
}

// Steps 10 to 18.
void LoadAndRun(TStartup& s) {
    qv::TScriptImage image = LoadOwnImage(s);
    ExtractResources(s);
    CopyPackages(s);
    PreloadDialogs(s, image);
    if (s.showForms) {
        s.init.Hide();
        s.splash.Hide();
    }
    Log("  </SetupSplash>");
    Log("  <RunScript>");
    {
        const qv::TDispatchTable dispatch = qv::MakeEngineDispatch();
        const std::string package = s.supportFolder + s.baseName + ".msi";
        qv::TStartupValues values;
        values.engineFolder = s.engineFolder;
        values.exeFile = s.exePath.substr(s.engineFolder.size());
        values.tempFolder = s.tempFolder;
        values.supportFolder = s.supportFolder;
        values.commandLineTail = s.cmd.tail;
        values.logPath = s.cmd.logPath;
        values.packagePath = package;
        values.policyPath = s.cmd.policyPath;
        values.packageSfxPath = s.cmd.packagePath;
        qv::TEngineRunHost host(g_vars, std::move(values), image);
        s.exitCode = qv::RunScript(image, g_vars, host, dispatch, package);
    }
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

// Step 19: the support folder goes, also after failures.
void DeleteSupportFolder(const TStartup& s) {
    Log("  <CachedSupportDir>");
    if (!s.supportFolder.empty() && FileExists(s.supportFolder))
        qv::DeleteFolderTree(s.supportFolder);
    Log("  </CachedSupportDir>");
    Log("</Quorvane>");
}

}  // namespace

static int RunEngine(int argc, char** argv) {
    qv::HardenLibrarySearch();
    SetFileApisToANSI();
    qv::win::InstallLocaleTextCompare();
    qv::win::InstallWow64Switching();

    TStartup s;
    ApplyShellCompatibility(qv::win::OwnExecutablePath());  // its errors are ignored
    ComputeFolders(s);
    SelectEngineMessageLanguage(s);
    s.resourceArchive = s.engineFolder + s.baseName + ".res";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    s.cmd = qv::ParseCommandLine(args, GetCommandLineA());
    g_vars.SetSilent(s.cmd.silent);
    g_vars.SetOverrideList(s.cmd.overrides);
    qv::SetupLog().SetPath(s.cmd.logPath);
    Log("<Quorvane>");

    try {
        Log("    <SupportDir>");
        s.supportFolder = qv::CreateSupportFolder(s.tempFolder);
        Log("    </SupportDir>");
        ShowStartupForms(s);
        LoadAndRun(s);
    } catch (const StartupStop& stop) {
        LogStop(stop.exitCode, stop.cause);
        s.exitCode = stop.exitCode;
    } catch (const std::exception& e) {
        const std::string text = std::string("Runtime error in install: ") + e.what();
        LogStop(kExitException, text);
        ShowError(s, text);
        s.exitCode = kExitException;
    }
    s.init.Hide();
    s.splash.Hide();
    DeleteSupportFolder(s);
    return s.exitCode;
}

int main(int argc, char** argv) {
    try {
        return RunEngine(argc, argv);
    } catch (const std::exception& e) {
        // Before the setup log and the support folder exist (the engine's own path
        // or the temporary folder cannot be read): the log gets the line when it can.
        LogStop(kExitException, std::string("Runtime error in install: ") + e.what());
        return kExitException;
    }
}
