#include "NativeCommands.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <atomic>

#include "Bitness.h"
#include "DispatchTable.h"
#include "NativeExecutor.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "ScriptImage.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// The native worker: one action, or the delayed queue, on its own thread.
class TNativeThread {
  public:
    TNativeThread(TNativeContext& context, std::string action, std::vector<std::string> record)
        : context_(context), action_(std::move(action)), record_(std::move(record)) {}
    ~TNativeThread() { CloseHandle(answered_); }
    TNativeThread(const TNativeThread&) = delete;
    TNativeThread& operator=(const TNativeThread&) = delete;

    // Starts the thread and waits for it, pumping messages unless the run is
    // silent; a cancel seen meanwhile asks the thread to terminate.
    void RunAndWait() {
        context_.ask = [this](const TNativeQuestion& q) { return AskOnMainThread(q); };
        HANDLE thread = CreateThread(nullptr, 0, &TNativeThread::Main, this, 0, nullptr);
        if (!thread) throw ERunTime("Unable to start the native engine thread");
        ScriptVariables& vars = context_.vars;
        while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT) {
            if (!vars.Silent()) context_.host.PumpMessages();
            AnswerPendingQuestion();
            if (!context_.terminate.load() && TextToBool(vars.GetVariable("ZEPH_IsCancelled"))) {
                vars.SetVariable("ZEPH_LastActiveTick", vars.GetVariable("ZEPH_LastDelegateTick"),
                                 "Native Spooler");
                context_.terminate.store(true);
            }
        }
        CloseHandle(thread);
        vars.SetVariable("ZEPH_thFinished", "TRUE", "Native Spooler");
    }

  private:
    // The worker's side: hands the question over and waits for the answer.
    int AskOnMainThread(const TNativeQuestion& question) {
        question_ = &question;
        ResetEvent(answered_);
        asking_.store(true);
        WaitForSingleObject(answered_, INFINITE);
        return answer_;
    }
    // The main thread's side, between its waits.
    void AnswerPendingQuestion() {
        if (!asking_.load()) return;
        answer_ = MessageBoxA(nullptr, question_->text.c_str(), question_->caption.c_str(),
                              question_->flags);
        asking_.store(false);
        SetEvent(answered_);
    }

    static DWORD WINAPI Main(void* self) {
        auto* t = static_cast<TNativeThread*>(self);
        const HRESULT com = CoInitialize(nullptr);
        RunNativeAction(t->context_, t->action_, t->record_);
        if (SUCCEEDED(com)) CoUninitialize();
        return 0;
    }

    TNativeContext& context_;
    std::string action_;
    std::vector<std::string> record_;
    std::atomic<bool> asking_{false};
    const TNativeQuestion* question_ = nullptr;
    int answer_ = 0;
    HANDLE answered_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

// NATIVE_LOGGING "FALSE" turns the undo log off.
void ApplyLoggingSwitch(ScriptVariables& vars) {
    NativeLog().SetEnabled(!SameTextAscii(vars.GetVariable("NATIVE_LOGGING"), "FALSE"));
}

// Runs an action (or "DELAYEDINSTALL") on the native thread; false when the
// spool fails (a cancel with ABORTONERROR true).
bool SpoolNow(TScriptRun& run, const std::string& action, std::vector<std::string> record) {
    ScriptVariables& vars = run.Vars();
    ApplyLoggingSwitch(vars);
    std::atomic<bool> terminate{false};
    TNativeContext context{vars, run.Image(), run.Host(), terminate, false, 0, {}};
    TNativeThread(context, action, std::move(record)).RunAndWait();
    if (!TextToBool(vars.GetVariable("ZEPH_IsCancelled"))) return true;
    if (!TextToBool(vars.GetVariable("ABORTEDONERROR")) && !vars.Silent())
        MessageBoxA(nullptr, "Setup cancelled", vars.GetVariable("TITLE").c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
    if (TextToBool(vars.GetVariable("ABORTONERROR"))) return false;
    vars.SetVariable("ABORTEDONERROR", "TRUE", "Cancel at Native Engine Time");
    return true;
}

void InstallerModeStep(TScriptRun& run) {
    const TInstallerRecord record = BuildInstallerRecord(run);
    InstallerState().Record(run.Current(), run.Image().CommandCount(), record);
}

void ChangeCommand(TScriptRun& run) {
    if (run.Current() < run.ActionStates().size()) run.ActionStates()[run.Current()] = "TRUE";
    ScriptVariables& vars = run.Vars();
    if (!NativeMode(vars)) return InstallerModeStep(run);
    const std::string name = run.CurrentName();
    // Advertised commands only have rows in an installer package.
    if (name == "Advertised File Type") return;
    std::vector<std::string> record;
    if (name != "Advertised Shortcut") record = BuildActionRecord(run);
    bool ok = true;
    if (DelayedMode(vars)) {
        const uint64_t weight =
            name == "Copy/Move Local Files" ? LocalFilesSize(record) : QueuedActionWeight(name);
        SpoolQueue().Append(name, run.Current(), JoinCommaText(record), BitnessMode(), weight);
    } else {
        ok = SpoolNow(run, name, std::move(record));
    }
    if (ok) return;
    // Rolling the log back belongs to the uninstall and rollback pass, which this
    // engine does not have yet: the run ends as a failed installation.
    run.Host().Log("    Native action cancelled: " + name);
    run.SetExitCode(kExitRunTimeError);
    run.EndRun();
}

std::string LogBase(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    const std::string logging = vars.GetVariable("NATIVE_LOGGING");
    if (!logging.empty() && !SameTextAscii(logging, "FALSE") && NativeLogComplete(logging))
        return logging;
    std::string code = vars.GetVariable("PRODUCTCODE");
    if (code.empty()) code = run.Image().ProductCode;
    return NativeLogBase(vars.GetVariable("ENGINECACHE"), code);
}

void FlushNativeLog(TScriptRun& run) {
    if (NativeLog().Pending().empty()) return;
    const std::string base = LogBase(run);
    const size_t slash = base.find_last_of('\\');
    if (slash != std::string::npos)
        SHCreateDirectoryExA(nullptr, base.substr(0, slash).c_str(), nullptr);
    if (!NativeLog().Flush(base))
        run.Host().Log("    Unable to write the native install log: " + base);
}

void ApplyChangesCommand(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    if (!NativeMode(vars))
        throw ERunTime(
            "The command \"Apply Changes\" in installer mode is not supported by this engine");
    if (run.Flag(4))
        throw ERunTime("The native uninstall of \"Apply Changes\" is not supported by this engine");
    TNativeState& state = NativeState();
    state.result = 1;
    bool ok = true;
    if (SpoolQueue().Count() > 0) ok = SpoolNow(run, "DELAYEDINSTALL", {});
    std::string result;
    if (!ok || TextToBool(vars.GetVariable("ZEPH_IsCancelled")))
        result = "CANCEL";
    else if (state.result != 1)
        result = "ERROR";
    else
        result = state.rebootNeeded ? "REBOOT" : "COMPLETE";
    if (result == "COMPLETE" || result == "REBOOT") FlushNativeLog(run);
    const std::string variable = run.ResultByReference(2);
    if (!variable.empty()) vars.SetResultVariable(variable, result, run.Origin());
    if (!ok) {
        run.SetExitCode(kExitRunTimeError);
        run.EndRun();
    }
}

}  // namespace

void RegisterNativeCommands(TDispatchTable& table) {
    for (const char* name :
         {"Write Registry", "Create Folder", "Install Files", "Edit INI File", "Set Environment",
          "Create Shortcut", "Delete Files", "Create File Type", "Advertised Shortcut",
          "Advertised File Type", "Install Service", "Control Service", "Install ODBC Driver",
          "Create ODBC DSN", "Install Assembly", "Copy/Move Local Files"})
        table.Register(name, ChangeCommand);
    table.Register("Apply Changes", ApplyChangesCommand);
}

}  // namespace qv
