// The worker thread base class and the worker wait: long work runs in Execute on
// a thread of its own while the main thread pumps one window message per pass
// (or, in a silent run, blocks on the thread), so dialogs keep painting and
// Cancel keeps answering. A cancelled worker that stops reporting is ended by its
// watchdog timer on the host form.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace qv {

class ScriptVariables;
class TImageListPool;

// What tells one worker kind's wait from another.
struct TWorkerKind {
    UINT watchdogTimer;        // the host form's timer (TImageListPool::k*Timer)
    bool checksReportTick;     // the watchdog spares a worker that still reports
    bool programWait;          // program, light-setup and run-as waits
    bool mediaWait;            // runs inside a media acquisition: leaves the busy flag alone
    const char* cancelOrigin;  // written with ABORTEDONERROR, e.g. "Cancel at Plug-In Time"
};

// How a wait ended.
enum class TWaitOutcome { Completed, Cancelled, EndRun };

class TWorkerThread {
  public:
    TWorkerThread(TImageListPool& pool, ScriptVariables& vars) : pool_(pool), vars_(vars) {}
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Creates the thread, running.
    void Start();
    HANDLE Handle() const { return thread_; }
    // The terminate request: a flag the worker may poll; nothing is interrupted.
    void Terminate() { terminate_ = true; }
    // The watchdog ends the wait on a silent worker: the wait sees it finished,
    // and the worker gives up at its next report.
    void Abandon();
    // True once the watchdog gave up on the worker (its outputs stay unread).
    bool Abandoned() const { return abandoned_; }
    bool finished = true;  // false while running; written on the main thread only

  protected:
    virtual void Execute() = 0;
    bool Terminated() const { return terminate_; }
    // Progress through the shared variables; ends an abandoned worker.
    void PublishProgress(std::string_view text, int64_t position, int64_t maximum, int64_t minimum);

  private:
    static DWORD WINAPI ThreadMain(void* self);

    TImageListPool& pool_;
    ScriptVariables& vars_;
    HANDLE thread_ = nullptr;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> abandoned_{false};
};

// The worker wait (main thread): starts the worker and pumps until it finished,
// then the cancellation outcome ("Setup cancelled", ABORTONERROR, ABORTEDONERROR).
TWaitOutcome WaitForWorker(TImageListPool& pool, ScriptVariables& vars, TWorkerThread& worker,
                           const TWorkerKind& kind);

}  // namespace qv
