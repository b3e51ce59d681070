// The engine's main program: reads the command line, finds and loads the script
// image appended to its own executable, and ends with the exit code.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DataCommands.h"
#include "EvalCommands.h"
#include "DispatchTable.h"
#include "EngineRunHost.h"
#include "ScriptVariables.h"
#include "TerminationCommands.h"
#include "VariableManager.h"
#include "WindowTitle.h"
#include "mscriptexec.h"
#include "ModuleImage.h"
#include "ScriptImage.h"
#include "SetupLog.h"
#include "TextCompare.h"

namespace {

constexpr int kExitException = 11;
constexpr int kExitNoImage = 13;

// The engine's one variable store, for the whole process.
qv::TVariableManager g_store(true);
qv::ScriptVariables g_vars(g_store);

void ShowError(const qv::TCommandLine& cmd, const std::string& text) {
    if (cmd.silent) return;
    MessageBoxA(nullptr, text.c_str(), qv::WizardTitle(g_vars).c_str(), MB_OK | MB_ICONERROR);
}

qv::TDispatchTable MakeDispatchTable() {
    qv::TDispatchTable table;
    qv::RegisterDataCommands(table);
    qv::RegisterEvalCommands(table);
    qv::RegisterTerminationCommands(table);
    return table;
}

std::string BaseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/:") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string TempFolder() {
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    std::string path(buf, n);
    if (!path.empty() && path.back() != '\\') path += '\\';
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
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

// Steps from the stub size to the loaded image; returns the exit code.
int LoadOwnImage(const qv::TCommandLine& cmd, const std::string& tempFolder, qv::TScriptImage& image) {
    auto& log = qv::SetupLog();
    log.WriteLine("    <StubSize>");
    const uint64_t stubSize = qv::win::OwnStubSize();
    auto bytes = qv::LocateScriptImage(qv::win::OwnExecutablePath(), stubSize);
    if (!bytes) {
        ShowError(cmd, "For internal use only");
        return kExitNoImage;
    }
    log.WriteLine("    </StubSize>");
    log.WriteLine("    <StubData>");
    const std::string tmp = tempFolder + "vro.tmp";
    if (!WriteWholeFile(tmp, *bytes)) throw std::runtime_error("Cannot write \"" + tmp + "\"");
    log.WriteLine("    </StubData>");
    log.WriteLine("    <GlobalLists>");
    try {
        image = qv::LoadScriptImage(ReadWholeFile(tmp));
    } catch (...) {
        DeleteFileA(tmp.c_str());
        throw;
    }
    DeleteFileA(tmp.c_str());
    log.WriteLine("    </GlobalLists>");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    SetFileApisToANSI();
    qv::win::InstallLocaleTextCompare();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const qv::TCommandLine cmd = qv::ParseCommandLine(args, GetCommandLineA());
    g_vars.SetSilent(cmd.silent);
    g_vars.SetOverrideList(cmd.overrides);
    auto& log = qv::SetupLog();
    log.SetPath(cmd.logPath);
    log.WriteLine("<Quorvane>");

    const std::string tempFolder = TempFolder();
    int exitCode = 0;
    qv::TScriptImage image;
    try {
        exitCode = LoadOwnImage(cmd, tempFolder, image);
        if (exitCode == 0) {
            log.WriteLine("  <RunScript>");
            const qv::TDispatchTable dispatch = MakeDispatchTable();
            qv::TEngineRunHost host(g_vars);
            const std::string package = tempFolder + BaseName(qv::win::OwnExecutablePath()) + ".msi";
            exitCode = qv::RunScript(image, g_vars, host, dispatch, package);
            log.WriteLine("  </RunScript>");
        }
    } catch (const std::exception& e) {
        ShowError(cmd, std::string("Runtime error in install: ") + e.what());
        exitCode = kExitException;
    }
    log.WriteLine("</Quorvane>");
    return exitCode;
}
