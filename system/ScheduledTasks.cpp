/*
 * Registers and deletes scheduled tasks through the Task Scheduler COM interfaces. Both operations
 * first make sure the "Schedule" service is running. They then activate the scheduler, optionally
 * on another computer, inside a TScheduler that owns the COM apartment for its lifetime.
 * Scheduling opens the task by name or creates it, sets its program, folder, arguments, flags,
 * single trigger and account, and saves it. The commands log any result other than S_OK, with its
 * code in hex.
 */
#include "ScheduledTasks.h"

#include <windows.h>

#include <mstask.h>

#include "Bitness.h"
#include "DispatchTable.h"
#include "ServiceState.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "mscriptexec.h"

namespace qv {

namespace {

constexpr char kSchedulerService[] = "Schedule";
// With ERROR_SERVICE_NOT_ACTIVE (1062) this is 0x80070426, the code logged when the service cannot
// be started.
constexpr HRESULT kSchedulerUnavailable = HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);

// Releases a COM interface when it goes.
template <typename T>
struct TComRef {
    T* p = nullptr;
    ~TComRef() {
        // out() and outVoid() hand the slot to calls that fill it, and the reference is released
        // only here.
        if (p) p->Release();
    }
    T** out() { return &p; }
    void** outVoid() { return reinterpret_cast<void**>(&p); }
};

// The scheduler of the computer, activated while it lives.
class TScheduler {
  public:
    TScheduler() : com_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TScheduler() {
        // The scheduler goes before the apartment does.
        if (scheduler_.p) scheduler_.p->Release();
        scheduler_.p = nullptr;
        // S_FALSE from an apartment that was already open still counts as success and needs its
        // matching uninitialize; a failed initialize must not be balanced.
        if (SUCCEEDED(com_)) CoUninitialize();
    }
    TScheduler(const TScheduler&) = delete;
    TScheduler& operator=(const TScheduler&) = delete;

    HRESULT Activate(const std::string& computer) {
        HRESULT hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskScheduler, scheduler_.outVoid());
        // An empty computer leaves the scheduler on the local machine.
        if (FAILED(hr) || computer.empty()) return hr;
        // The scheduler names a computer with its leading "\\".
        const std::string target = computer.rfind("\\\\", 0) == 0 ? computer : "\\\\" + computer;
        return scheduler_.p->SetTargetComputer(win::Widen(target).c_str());
    }
    ITaskScheduler* operator->() const { return scheduler_.p; }

  private:
    HRESULT com_;
    TComRef<ITaskScheduler> scheduler_;
};

// The plan's kinds and flags are cast straight into the scheduler's types, so their values must
// equal the scheduler's constants.
static_assert(static_cast<int>(TTriggerKind::Weekly) == TASK_TIME_TRIGGER_WEEKLY &&
              static_cast<int>(TTriggerKind::Daily) == TASK_TIME_TRIGGER_DAILY &&
              static_cast<int>(TTriggerKind::AtSystemStart) == TASK_EVENT_TRIGGER_AT_SYSTEMSTART &&
              static_cast<int>(TTriggerKind::AtLogOn) == TASK_EVENT_TRIGGER_AT_LOGON);
static_assert(kTaskInteractive == TASK_FLAG_INTERACTIVE &&
              kTaskRunIfConnectedToInternet == TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET &&
              kTaskRunOnlyIfLoggedOn == TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);

void FillTrigger(TASK_TRIGGER& trigger, const TTaskPlan& plan) {
    // Zeroed first so that every field the plan does not set is 0.
    trigger = {};
    trigger.cbTriggerSize = sizeof trigger;
    trigger.TriggerType = static_cast<TASK_TRIGGER_TYPE>(plan.kind);
    trigger.wStartHour = plan.hour;
    trigger.wStartMinute = plan.minute;
    if (plan.kind == TTriggerKind::Weekly) {
        // Every week on the plan's days; the daily kind below repeats every day.
        trigger.Type.Weekly.WeeksInterval = 1;
        trigger.Type.Weekly.rgfDaysOfTheWeek = plan.weekDays;
    } else if (plan.kind == TTriggerKind::Daily) {
        trigger.Type.Daily.DaysInterval = 1;
    }
    SYSTEMTIME today;
    GetLocalTime(&today);
    // The trigger begins on today's local date.
    trigger.wBeginYear = today.wYear;
    trigger.wBeginMonth = today.wMonth;
    trigger.wBeginDay = today.wDay;
}

// All triggers of the task replaced by the one of the plan.
HRESULT ReplaceTriggers(ITask* task, const TTaskPlan& plan) {
    WORD count = 0;
    HRESULT hr = task->GetTriggerCount(&count);
    while (SUCCEEDED(hr) && count > 0) hr = task->DeleteTrigger(--count);
    if (FAILED(hr)) return hr;
    WORD index = 0;
    TComRef<ITaskTrigger> trigger;
    if (FAILED(hr = task->CreateTrigger(&index, trigger.out()))) return hr;
    TASK_TRIGGER settings;
    FillTrigger(settings, plan);
    return trigger.p->SetTrigger(&settings);
}

HRESULT DefineTask(ITask* task, const TTaskDefinition& d) {
    HRESULT hr = task->SetApplicationName(win::Widen(d.program).c_str());
    // Each step runs only while every earlier one succeeded, so the first failure is returned and
    // nothing is saved.
    if (SUCCEEDED(hr)) hr = task->SetWorkingDirectory(win::Widen(d.folder).c_str());
    if (SUCCEEDED(hr)) hr = task->SetParameters(win::Widen(d.arguments).c_str());
    if (SUCCEEDED(hr)) hr = task->SetFlags(d.plan.flags);
    if (SUCCEEDED(hr)) hr = ReplaceTriggers(task, d.plan);
    if (SUCCEEDED(hr))
        hr = task->SetAccountInformation(
            win::Widen(d.account).c_str(),
            d.password.empty() ? nullptr : win::Widen(d.password).c_str());
    if (FAILED(hr)) return hr;
    TComRef<IPersistFile> file;
    if (FAILED(hr = task->QueryInterface(IID_IPersistFile, file.outVoid()))) return hr;
    // A null name saves to the task's own file, and TRUE makes that file the current one.
    return file.p->Save(nullptr, TRUE);
}

void Report(TScriptRun& run, const std::string& what, const std::string& name, long hr) {
    // Only S_OK (0) stays silent; any other code is logged as eight hex digits.
    if (hr == 0) return;
    run.Host().Log("    " + what + " failed: " + name + " (0x" +
                   DigitsText(static_cast<uint32_t>(hr), 16, 8) + ")");
}

void ScheduleTaskCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    std::string p[15];  // parameters 2 to 14, path-converted
    // Parameter 1, the task name, is read separately below: it is localized and then
    // path-expanded.
    for (size_t k = 2; k <= 14; ++k) p[k] = run.AsPath(k);
    TTaskDefinition task{run.Vars().ExpandPath(run.Localized(1, 1)),
                         p[2],
                         p[10],
                         p[11],
                         p[12],
                         p[13],
                         p[14],
                         PlanTask({p[3], p[4], p[5], p[6], p[7], p[8], p[9]})};
    Report(run, "Schedule Task", task.name, ScheduleTask(task));
}

void DeleteScheduledTaskCommand(TScriptRun& run) {
    // Unlike "Schedule Task", the name is localized but not path-expanded; parameter 2 is the
    // computer.
    const std::string name = run.Localized(1, 1);
    Report(run, "Delete Scheduled Task", name, DeleteScheduledTask(name, run.AsPath(2)));
}

}  // namespace

long ScheduleTask(const TTaskDefinition& task) {
    // Without the running service the scheduler cannot be reached, so this fails before any COM
    // work.
    if (!EnsureServiceRunning(kSchedulerService)) return kSchedulerUnavailable;
    TScheduler scheduler;
    HRESULT hr = scheduler.Activate(task.computer);
    if (FAILED(hr)) return hr;
    const std::wstring name = win::Widen(task.name);
    TComRef<ITask> item;
    // An existing task of that name is opened and redefined, with its triggers replaced; if it
    // cannot be opened, a new work item is created.
    if (FAILED(scheduler->Activate(name.c_str(), IID_ITask,
                                   reinterpret_cast<IUnknown**>(item.out())))) {
        hr = scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                    reinterpret_cast<IUnknown**>(item.out()));
        if (FAILED(hr)) return hr;
    }
    return DefineTask(item.p, task);
}

long DeleteScheduledTask(const std::string& name, const std::string& computer) {
    if (!EnsureServiceRunning(kSchedulerService)) return kSchedulerUnavailable;
    TScheduler scheduler;
    const HRESULT hr = scheduler.Activate(computer);
    if (FAILED(hr)) return hr;
    // The scheduler's own result is returned unchanged, including its failure when no task has
    // that name.
    return scheduler->Delete(win::Widen(name).c_str());
}

void RegisterScheduledTaskCommands(TDispatchTable& table) {
    table.Register("Schedule Task", ScheduleTaskCommand);
    table.Register("Delete Scheduled Task", DeleteScheduledTaskCommand);
}

}  // namespace qv
