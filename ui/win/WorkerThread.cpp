#include "WorkerThread.h"

#include <string>

#include "ExternalNames.h"
#include "ImageListPool.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WindowTitle.h"
#include "WorkerProgress.h"

namespace qv {

namespace {

// Thrown inside an abandoned worker at its next report, so it unwinds its own
// stack and never holds the variable store's lock when it ends.
struct EWorkerAbandoned {};

}  // namespace

TWorkerThread::~TWorkerThread() {
    if (thread_) CloseHandle(thread_);
}

void TWorkerThread::Start() {
    finished = false;
    terminate_ = false;
    abandoned_ = false;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!thread_) finished = true;
}

void TWorkerThread::Abandon() {
    abandoned_ = true;
    finished = true;
}

void TWorkerThread::PublishProgress(std::string_view text, int64_t position, int64_t maximum,
                                    int64_t minimum) {
    if (abandoned_) throw EWorkerAbandoned{};
    qv::PublishProgress(vars_, GetTickCount(), text, position, maximum, minimum);
}

DWORD WINAPI TWorkerThread::ThreadMain(void* p) {
    auto* self = static_cast<TWorkerThread*>(p);
    try {
        self->Execute();
    } catch (...) {
        // A worker reports its failures through its own outputs; an abandoned one just ends.
    }
    if (self->abandoned_) return 0;
    // The worker ends with a call on the main thread that sets its finished flag,
    // then wakes a pump that sleeps for a message.
    self->pool_.Synchronize([self] { self->finished = true; });
    self->pool_.Wake();
    return 0;
}

TWaitOutcome WaitForWorker(TImageListPool& pool, ScriptVariables& vars, TWorkerThread& worker,
                           const TWorkerKind& kind) {
    if (!kind.mediaWait) pool.SetBusy(true);
    worker.Start();
    auto watchdog = [&vars, &worker, &kind] {
        if (kind.checksReportTick && WorkerReportedSinceLastCheck(vars)) return true;  // again
        worker.Abandon();
        return false;
    };
    while (!worker.finished) {
        if (kind.programWait) {
            const auto position = ParseInt64(vars.GetVariable(var::PROGRESS));
            qv::PublishProgress(vars, GetTickCount(), vars.GetVariable(var::PROGRESSTEXT),
                                position ? *position : 0, 100, 0);
        }
        pool.PumpOnce(worker.Handle());
        if (IsCancelled(vars) && !worker.finished) {
            if (!kind.programWait) NoteCancelledPass(vars);
            worker.Terminate();
            pool.ArmWatchdog(kind.watchdogTimer, watchdog);
        }
    }
    pool.DisarmWatchdog(kind.watchdogTimer);
    TWaitOutcome outcome = TWaitOutcome::Completed;
    if (IsCancelled(vars)) {
        outcome = TWaitOutcome::Cancelled;
        if (!TextToBool(vars.GetVariable(var::ABORTEDONERROR)) && !vars.Silent()) {
            pool.Taskbar().SetTaskbarState(true, true, false, pool.DialogWindowValue());
            MessageBoxA(pool.DialogWindow(), "Setup cancelled", WizardTitle(vars).c_str(),
                        MB_OK | MB_ICONERROR);
            pool.Taskbar().SetTaskbarState(false, false, false, pool.DialogWindowValue());
        }
        if (TextToBool(vars.GetVariable(var::ABORTONERROR)))
            return TWaitOutcome::EndRun;  // busy stays
        vars.SetVariable(var::ABORTEDONERROR, "TRUE", kind.cancelOrigin);
    }
    if (!kind.mediaWait) pool.SetBusy(false);
    return outcome;
}

}  // namespace qv
