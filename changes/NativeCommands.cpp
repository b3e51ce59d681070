#include "NativeCommands.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <optional>
#include <variant>

#include "Bitness.h"
#include "CommandTable.h"
#include "DispatchTable.h"
#include "EngineCacheFolder.h"
#include "ExternalNames.h"
#include "IntegrityStore.h"
#include "NativeActionTable.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "NativeSystem.h"
#include "PinList.h"
#include "ScriptImage.h"
#include "SourceAcquisition.h"
#include "TextUtil.h"
#include "UndoPass.h"
#include "WideFiles.h"
#include "WriteAheadRecord.h"
#include "mscriptexec.h"

namespace qv {

namespace {

bool IsUndoAction(std::string_view action) {
    return action == "UNINSTALL" || action == "ROLLBACK";
}

// The work of one spool on the native worker thread.
using TNativeWork = std::function<void(TNativeContext&)>;

// The native worker: one action, the delayed queue or an undo pass, on its own thread.
class TNativeThread {
  public:
    TNativeThread(TNativeContext& context, TNativeWork work)
        : context_(context), work_(std::move(work)) {}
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
        context_.host.SetBusy(true);  // the dialogs' progress timers show the worker's progress
        while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT) {
            if (!vars.Silent()) context_.host.PumpMessages();
            AnswerPendingQuestion();
            if (!context_.terminate.load() && TextToBool(vars.GetVariable(var::ZEPH_IsCancelled))) {
                vars.SetVariable(var::ZEPH_LastActiveTick,
                                 vars.GetVariable(var::ZEPH_LastDelegateTick), "Native Spooler");
                context_.terminate.store(true);
            }
        }
        CloseHandle(thread);
        // The timers stop with the busy flag: one last refresh shows where the worker ended.
        context_.host.RefreshProgress("$ZEPH$", 0);
        context_.host.SetBusy(false);
        vars.SetVariable(var::ZEPH_thFinished, "TRUE", "Native Spooler");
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
        answer_ = ShowNativeQuestion(*question_, context_.vars);
        asking_.store(false);
        SetEvent(answered_);
    }

    static DWORD WINAPI Main(void* self) {
        auto* t = static_cast<TNativeThread*>(self);
        const HRESULT com = CoInitialize(nullptr);
        t->work_(t->context_);
        if (SUCCEEDED(com)) CoUninitialize();
        return 0;
    }

    TNativeContext& context_;
    TNativeWork work_;
    std::atomic<bool> asking_{false};
    const TNativeQuestion* question_ = nullptr;
    int answer_ = 0;
    HANDLE answered_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

std::string ProductCode(TScriptRun& run) {
    std::string code = run.Vars().GetVariable(var::PRODUCTCODE);
    return code.empty() ? run.Image().ProductCode : code;
}

// NATIVE_LOGGING "FALSE" turns the undo log off.
void ApplyLoggingSwitch(ScriptVariables& vars) {
    NativeLog().SetEnabled(!SameTextAscii(vars.GetVariable(var::NATIVE_LOGGING), "FALSE"));
}

std::string LogBase(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    const std::string logging = vars.GetVariable(var::NATIVE_LOGGING);
    if (!logging.empty() && !SameTextAscii(logging, "FALSE") && NativeLogComplete(logging))
        return logging;
    return NativeLogBase(vars.GetVariable(var::ENGINECACHE), ProductCode(run));
}

// The write-ahead record of the run's changes (off with NATIVE_LOGGING or
// NATIVE_WRITEAHEAD "FALSE"), listening to the native log.
void PrepareWriteAhead(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    const bool off = SameTextAscii(vars.GetVariable(var::NATIVE_LOGGING), "FALSE") ||
                     SameTextAscii(vars.GetVariable(var::NATIVE_WRITEAHEAD), "FALSE");
    if (off && !WriteAhead().Active()) {
        WriteAhead().Prepare("");
        NativeLog().SetJournal(nullptr);
        return;
    }
    if (!WriteAhead().Active())
        WriteAhead().Prepare(
            WriteAheadRecordPath(vars.GetVariable(var::ENGINECACHE), ProductCode(run)),
            TextToBool(vars.GetVariable(var::ALLUSERS)));
    NativeLog().SetJournal(&WriteAhead());
}

// Runs an action, "DELAYEDINSTALL" or an undo pass ("UNINSTALL", "ROLLBACK")
// on the native thread; false when the spool fails (a cancel with ABORTONERROR true).
bool SpoolNow(TScriptRun& run, const std::string& action, TNativeWork work) {
    ScriptVariables& vars = run.Vars();
    ApplyLoggingSwitch(vars);
    const bool rollback = action == "ROLLBACK";
    if (!IsUndoAction(action)) PrepareWriteAhead(run);
    // A rollback runs through the user's cancel.
    const bool cancelled = TextToBool(vars.GetVariable(var::ZEPH_IsCancelled));
    if (rollback && cancelled) vars.SetVariable(var::ZEPH_IsCancelled, "FALSE", "Native Spooler");
    std::atomic<bool> terminate{false};
    TNativeContext context{vars, run.Image(), run.Host(), terminate, false, 0, {}};
    if (!rollback) NativeState().failure.clear();
    TNativeThread(context, std::move(work)).RunAndWait();
    // Files replaced at the next restart: the script and the exit code learn of it.
    if (NativeState().rebootNeeded) vars.SetVariable(var::REBOOTCOMPUTER, "TRUE", "Native Spooler");
    if (rollback) {
        if (cancelled) vars.SetVariable(var::ZEPH_IsCancelled, "TRUE", "Native Spooler");
        return true;
    }
    if (!TextToBool(vars.GetVariable(var::ZEPH_IsCancelled))) return true;
    if (!TextToBool(vars.GetVariable(var::ABORTEDONERROR)) && !vars.Silent())
        MessageBoxA(nullptr, "Setup cancelled", vars.GetVariable(var::TITLE).c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
    if (TextToBool(vars.GetVariable(var::ABORTONERROR))) return false;
    vars.SetVariable(var::ABORTEDONERROR, "TRUE", "Cancel at Native Engine Time");
    return true;
}

// The rollback request: what this run changed is taken back, newest first, and
// what the changes replaced is put back (from the write-ahead record; without
// one, the run's pending undo entries). The entries are not logged.
void Rollback(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    if (!NativeMode(vars) || !RollbackWanted(vars)) return;
    std::vector<TUndoEntry> steps =
        WriteAhead().Active() ? WriteAhead().Steps() : NativeLog().Pending();
    NativeLog().DiscardPending();
    SpoolNow(run, "ROLLBACK",
             [&steps](TNativeContext& context) { RunUndoAction(context, "ROLLBACK", steps); });
    WriteAhead().Discard();
}

void InstallerModeStep(TScriptRun& run) {
    const TInstallerRecord record = BuildInstallerRecord(run);
    InstallerState().Record(run.Current(), run.Image().CommandCount(), record);
}

// The setup's sources before a payload command copies from them: false when a
// maintenance run has none (the user cancelled, or a silent run cannot ask);
// then what the run changed before is taken back, the run ends with 1603 and
// the log names the data folder it lacks.
bool SourcesAtHand(TScriptRun& run, const std::string& command) {
    ScriptVariables& vars = run.Vars();
    if (EnsureSources(vars, run.Image(), ShellFolderBrowser(vars))) return true;
    const std::string line =
        "Setup sources not found: " + WithBackslash(vars.GetVariable(var::DATADIR)) + " (" +
        command + ")";
    run.Host().Log("    " + line);
    Rollback(run);
    // Only an interactive run asks for them: there the user cancelled.
    if (vars.Silent())
        run.Fail(line);
    else
        run.CancelByUser("the user cancelled the search for the setup's sources: " + line);
    return false;
}

// The end of a run whose native spool failed: its changes are rolled back; a
// failure of the native engine ends it with 1603, the user's cancel with 1602.
void EndAfterNativeAbort(TScriptRun& run, const std::string& command) {
    run.Host().Log("    Native action cancelled: " + command);
    const std::string failure = NativeState().failure;
    const std::string rolledBack = RequestRollback(run);
    if (failure.empty())
        run.CancelByUser("the user cancelled the setup at " + command + rolledBack);
    else
        run.Fail("a change failed at " + command + ": " + failure + rolledBack);
}

bool IsPayloadCommand(std::string_view name) {
    const TCommandInfo* info = FindCommand(name);
    return info && info->Has(kNeedsHeader);  // the commands with a header
}

// The weight of a queued action: the payload commands weigh the bytes of their
// group's files, "Copy/Move Local Files" those of the files it matches now.
uint64_t QueuedWeight(TScriptRun& run, const TActionRecord& record) {
    if (const auto* local = std::get_if<TCopyMoveLocalFilesRecord>(&record))
        return LocalFilesSize(*local);
    if (const std::string* header = PayloadHeader(record))
        return GroupFilesSize(run.Image().NativeFileManifest, *header,
                              run.Vars().GetVariable(var::DATADIR));
    return ActionOf(record).queuedWeight;
}

void ChangeCommand(TScriptRun& run) {
    if (run.Current() < run.ActionStates().size()) run.ActionStates()[run.Current()] = "TRUE";
    ScriptVariables& vars = run.Vars();
    if (!NativeMode(vars)) return InstallerModeStep(run);
    const std::string name = run.CurrentName();
    // A command without a native record only has rows in an installer package.
    const std::optional<TActionRecord> record = BuildActionRecord(run);
    if (!record) return;
    if (const auto* shortcut = std::get_if<TCreateShortcutRecord>(&*record))
        if (const std::string flags = PinFlags(run.Param(9)); !flags.empty())
            PinLists().recorded.push_back(
                PinEntry(ShortcutFile(*shortcut), flags, shortcut->target));
    const bool payload = IsPayloadCommand(name);
    bool ok = true;
    if (DelayedMode(vars)) {
        SpoolQueue().Append(name, run.Current(), RecordText(*record), BitnessMode(),
                            QueuedWeight(run, *record));
    } else {
        // A maintenance run may have been started without the setup's sources.
        if (payload && !SourcesAtHand(run, name)) return;
        ok = SpoolNow(run, name,
                      [&record](TNativeContext& context) { RunNativeAction(context, *record); });
    }
    if (!ok) EndAfterNativeAbort(run, name);
}

// Appends the pending entries to the log; true when the flush had to make the
// log's folder. The files' old state goes into the write-ahead record first.
bool FlushNativeLog(TScriptRun& run, const std::string& base) {
    if (NativeLog().Pending().empty()) return false;
    ScriptVariables& vars = run.Vars();
    const std::string folder = base.substr(0, base.find_last_of('\\') + 1);
    const bool created = !folder.empty() && !win::PathExists(folder);
    if (created) CreateEngineCacheFolder(folder, TextToBool(vars.GetVariable(var::ALLUSERS)));
    if (WriteAhead().Active())
        for (const char* suffix : kNativeLogSuffixes) WriteAhead().WillWrite(base + suffix);
    FlushCheckedNativeLog(run, base);
    return created;
}

std::string ResultText(bool ok, const ScriptVariables& vars) {
    if (!ok || TextToBool(vars.GetVariable(var::ZEPH_IsCancelled))) return "CANCEL";
    if (NativeState().result != 1) return "ERROR";
    return NativeState().rebootNeeded ? "REBOOT" : "COMPLETE";
}

// The log an uninstall carries out, checked (see ReadCheckedNativeLog): a
// damaged, changed or foreign-written log undoes nothing, keeps the
// registration and ends the run.
bool UninstallLogUsable(TScriptRun& run, TNativeLogRead& log) {
    const std::string base = LogBase(run);
    log = ReadCheckedNativeLog(RegistrationRoot(run.Vars()), base);
    if (log.fault.empty()) return true;
    RefuseStoredFile(run, "Install log refused: \"" + base + "\" " + log.fault);
    return false;
}

// The native uninstall: the log at the log base undone, newest first. A foreign
// log (NATIVE_LOGGING) goes afterwards: with its folder when that is the folder
// of NATIVE_OLDLOG, else its four files.
std::string NativeUninstall(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    const std::string logging = vars.GetVariable(var::NATIVE_LOGGING);
    const bool foreign = !logging.empty() && !SameTextAscii(logging, "FALSE");
    const std::string base = LogBase(run);
    const bool createdFolder = FlushNativeLog(run, base);
    const HKEY root = RegistrationRoot(vars);
    TNativeLogRead log;
    if (!UninstallLogUsable(run, log)) return std::string();
    const std::vector<TUndoEntry> entries = std::move(log.entries);
    const bool ok = SpoolNow(run, "UNINSTALL", [&entries](TNativeContext& context) {
        RunUndoAction(context, "UNINSTALL", entries);
    });
    const std::string result = ResultText(ok, vars);
    const bool done = result == "COMPLETE" || result == "REBOOT";
    auto folderOf = [](const std::string& path) {
        return path.substr(0, path.find_last_of('\\') + 1);
    };
    if ((foreign && done) || createdFolder) {
        for (const char* suffix : kNativeLogSuffixes) DeleteFileA((base + suffix).c_str());
        RemoveNativeLogDigest(root, base);
        const std::string oldLog = vars.GetVariable(var::NATIVE_OLDLOG);
        if (createdFolder || (!oldLog.empty() && SameTextAscii(folderOf(oldLog), folderOf(base))))
            native::RemoveTree(folderOf(base));
    }
    return result;
}

// "PIN" and "UNPIN": they run on the main thread and always succeed.
void PinningStep(TScriptRun& run, bool pin) {
    for (const std::string& line : PinningStepLog(pin, PinLists())) run.Host().Log(line);
}

void ApplyChangesCommand(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    if (!NativeMode(vars))
        throw ERunTime(
            "The command \"Apply Changes\" in installer mode is not supported by this engine");
    const bool install = run.Flag(3), uninstall = run.Flag(4);
    TNativeState& state = NativeState();
    state.result = 1;
    bool ok = true;
    std::string result;
    const std::string logging = vars.GetVariable(var::NATIVE_LOGGING);
    TNativeLogRead log;
    if (uninstall && !UninstallLogUsable(run, log)) return;  // before anything changes
    if (!uninstall || logging.empty() || SameTextAscii(logging, "FALSE")) PinningStep(run, false);
    if (uninstall) {
        result = NativeUninstall(run);
        if (result.empty()) return;  // the log was refused: the run has ended
    } else {
        // The queued payload commands copy from the sources too: they are looked
        // for before the first change of the queue.
        for (size_t k = 0; k < SpoolQueue().Count(); ++k)
            if (IsPayloadCommand(SpoolQueue().At(k).action)) {
                if (!SourcesAtHand(run, SpoolQueue().At(k).action)) return;
                break;
            }
        if (SpoolQueue().Count() > 0) ok = SpoolNow(run, "DELAYEDINSTALL", RunDelayedQueue);
        result = ResultText(ok, vars);
    }
    if (result == "COMPLETE" || result == "REBOOT") {
        if (!uninstall) FlushNativeLog(run, LogBase(run));
        run.Host().AfterApplyChanges(run, install, uninstall);
        if (install && !uninstall) PinningStep(run, true);
        // The changes stand: the record of what they replaced goes.
        if (!uninstall) WriteAhead().Commit();
    }
    const std::string variable = run.ResultByReference(2);
    if (!variable.empty()) vars.SetResultVariable(variable, result, run.Origin());
    if (!ok) {
        if (uninstall) {
            // What the uninstall removed stays removed; its registration stays
            // too, so that it can be run again.
            run.Host().Log("    Native action cancelled: Apply Changes");
            const std::string failure = NativeState().failure;
            if (failure.empty())
                run.CancelByUser("the user cancelled the removal");
            else
                run.Fail("the removal failed: " + failure);
        } else {
            EndAfterNativeAbort(run, "Apply Changes");
        }
    }
}

}  // namespace

std::string RequestRollback(TScriptRun& run) {
    Rollback(run);
    return RollbackWanted(run.Vars()) ? "; the changes were rolled back" : "";
}

void RegisterNativeCommands(TDispatchTable& table) {
    for (const TCommandInfo& command : Commands())
        if (command.Has(kRecordsAction)) table.Register(command.name, ChangeCommand);
    table.Register("Apply Changes", ApplyChangesCommand);
}

}  // namespace qv
