#include "EngineRunHost.h"

#include <windows.h>

#include <string>

#include "ScriptVariables.h"
#include "SetupLog.h"
#include "WindowTitle.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// The package's file name without folder and extension: the name of the files
// that an installed instance keeps beside its package.
std::string BaseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('\\') + 1);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

TEngineRunHost::TEngineRunHost(const ScriptVariables& vars, TStartupValues values)
    : vars_(vars),
      values_(std::move(values)),
      localization_(values_.supportFolder, BaseName(values_.packagePath)) {}

void TEngineRunHost::Log(std::string_view line) {
    SetupLog().WriteLine(line);
}

void TEngineRunHost::InitializeVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    const std::pair<const char*, const std::string*> values[] = {
        {"EXEDIR", &values_.engineFolder}, {"EXEFILE", &values_.exeFile},
        {"TEMPDIR", &values_.tempFolder},  {"SUPPORTDIR", &values_.supportFolder},
        {"DATADIR", &values_.dataFolder},  {"CMDLINE", &values_.commandLineTail},
        {"LOGGED", &values_.logPath},      {"MSIFILE", &values_.packagePath},
    };
    for (const auto& [name, value] : values) vars.SetVariable(name, *value, "Initialization");
    TRunHost::InitializeVariables(run);
}

void TEngineRunHost::ShowError(std::string_view text) {
    const std::string message(text);
    MessageBoxA(nullptr, message.c_str(), WizardTitle(vars_).c_str(), MB_OK | MB_ICONERROR);
}

void TEngineRunHost::PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

uint32_t TEngineRunHost::TickCount() {
    return GetTickCount();
}

void TEngineRunHost::TerminateProcess(int exitCode) {
    ::TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace qv
