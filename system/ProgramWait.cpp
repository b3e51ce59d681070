#include "ProgramWait.h"

#include <windows.h>

#include <objbase.h>

#include <memory>

#include "Bitness.h"
#include "CurrentDirectory.h"
#include "NativeCommands.h"
#include "WideFiles.h"
#include "WorkerThread.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// TRunApp / TRunAs: runs the program and keeps its exit code.
class TProgramWorker : public TWorkerThread {
  public:
    TProgramWorker(TImageListPool& pool, ScriptVariables& vars, const TProgramRun& program)
        : TWorkerThread(pool, vars), program_(program) {}
    int32_t exitCode = kProgramCancelled;

  protected:
    void Execute() override {
        TRedirectionScope redirection;
        // The shell's execute operation wants an apartment on the calling thread.
        const HRESULT com =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // An abandoned worker stops waiting at its next check and ends quietly.
        const int32_t code = program_([this] { return Abandoned(); });
        if (SUCCEEDED(com)) CoUninitialize();
        exitCode = code;
    }

  private:
    TProgramRun program_;
};

}  // namespace

std::optional<int32_t> RunProgramWorker(TScriptRun& run, const TWorkerKind& kind,
                                        const std::string& folder, const TProgramRun& program) {
    TRedirectionScope redirection;
    win::TDirectoryChange directory(win::Widen(folder));
    TImageListPool* pool = run.Host().HostForm();
    if (!pool) return program(win::kNeverGiveUp);
    auto worker = std::make_unique<TProgramWorker>(*pool, run.Vars(), program);
    const TWaitOutcome outcome = WaitForWorker(*pool, run.Vars(), *worker, kind);
    const int32_t code = worker->Abandoned() ? kProgramCancelled : worker->exitCode;
    // A worker that the watchdog gave up on may still be inside the system's
    // call: its object stays with it until the process ends.
    if (worker->Abandoned() && WaitForSingleObject(worker->Handle(), 0) != WAIT_OBJECT_0)
        worker.release();
    if (outcome != TWaitOutcome::EndRun) return code;
    const std::string command = run.CurrentName();
    run.Host().Log("    Program run cancelled: " + command);
    run.CancelByUser("the user cancelled the setup at " + command + RequestRollback(run));
    return std::nullopt;
}

}  // namespace qv
