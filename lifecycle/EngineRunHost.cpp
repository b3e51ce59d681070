#include "EngineRunHost.h"

#include <windows.h>

#include <string>

#include "ComponentRegistry.h"
#include "ScriptVariables.h"
#include "SetupLog.h"
#include "WindowTitle.h"
#include "mscriptexec.h"

namespace qv {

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
    // The component sizes of the image, once per process; the predefined
    // component at the start of every run.
    TComponentRegistry& components = Components();
    if (components.sizes.empty()) components.SetImageSizes(run.Image().ComponentSizes);
    components.Define(kPredefinedComponent, "", true);
}

void TEngineRunHost::RememberVariable(std::string_view name) {
    Components().Remember(name);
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
