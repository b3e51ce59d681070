#include "EngineRunHost.h"

#include <windows.h>

#include <string>

#include "DialogHost.h"
#include "ScriptVariables.h"
#include "SetupLog.h"
#include "WindowTitle.h"
#include "WorkerProgress.h"
#include "mscriptexec.h"

namespace qv {

TEngineRunHost::TEngineRunHost(const ScriptVariables& vars, TStartupValues values,
                               TDialogHost& dialogs)
    : vars_(vars), values_(std::move(values)), dialogs_(dialogs), commands_(dialogs) {}

int TEngineRunHost::DisplayDialog(TScriptRun& run, size_t command) {
    return commands_.Display(run, command, run.InWizardLoop());
}

void TEngineRunHost::HideDialog(TScriptRun& run) {
    commands_.Hide(run);
}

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
    InitializeSharedProgress(vars, GetTickCount());
    TRunHost::InitializeVariables(run);
}

void TEngineRunHost::ShowError(std::string_view text) {
    const std::string message(text);
    MessageBoxA(nullptr, message.c_str(), WizardTitle(vars_).c_str(), MB_OK | MB_ICONERROR);
}

void TEngineRunHost::PumpMessages() {
    dialogs_.HostForm().PumpWaiting();
}

uint32_t TEngineRunHost::TickCount() {
    return GetTickCount();
}

void TEngineRunHost::TerminateProcess(int exitCode) {
    ::TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace qv
