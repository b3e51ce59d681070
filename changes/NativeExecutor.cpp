/*
 * Runs action records against the machine and gives every action the same services: the retry loop
 * with its error prompt, the overwrite decision, file copies with progress and in-use handling,
 * and the engine log lines. Execute dispatches a record through std::visit to the Perform of its
 * type, saving and restoring the running action and the nested flag around it. A failing change
 * ends in ErrorPrompt, which follows NATIVE_ERROR or asks. An abort sets aborted_, which later
 * Execute and Retry calls then report. RunNativeAction and RunDelayedQueue build one executor per
 * thread run, set the progress range and store the result in the process-wide TNativeState.
 */
#include "NativeExecutor.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "Bitness.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "NativeActionTable.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "NativeSystem.h"
#include "QuestionBox.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"
#include "VersionResource.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv {

using namespace native;

namespace {

constexpr const char* kErrorOrigin = "Native Error Processor";
constexpr const char* kOverwriteOrigin = "Native Overwrite Processor";
// Indents of the engine log: eight spaces for an action's lines, ten for a step inside one.
const std::string kTen = "          ";
const std::string kEight = "        ";
// These bound NATIVE_ERROR "RETRY": ten automatic tries, each after a 100 ms pause, before the
// user is asked.
constexpr int kAutomaticRetries = 10;
constexpr DWORD kRetryPauseMs = 100;

// A file's four-part version. present is false when the file has no fixed version info, and Text
// then gives the engine's no-version message.
struct TVersion {
    bool present = false;
    WORD part[4] = {};
    std::string Text() const {
        if (!present) return EngineMessage(kMsgNoVersion);
        return std::to_string(part[0]) + "." + std::to_string(part[1]) + "." +
               std::to_string(part[2]) + "." + std::to_string(part[3]);
    }
};

// Reads the fixed file info at the version resource's root. MS holds the first two parts and LS
// the last two, so 0x00020001 and 0x00030004 give 2.1.3.4.
TVersion FileVersion(const std::string& path) {
    TVersion v;
    const std::vector<char> resource = win::ReadVersionResource(WidePath(path));
    unsigned length = 0;
    const auto* info =
        static_cast<const VS_FIXEDFILEINFO*>(win::QueryVersionValue(resource, L"\\", length));
    if (!info) return v;
    v.present = true;
    v.part[0] = HIWORD(info->dwFileVersionMS);
    v.part[1] = LOWORD(info->dwFileVersionMS);
    v.part[2] = HIWORD(info->dwFileVersionLS);
    v.part[3] = LOWORD(info->dwFileVersionLS);
    return v;
}

bool FileTime(const std::string& path, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

// Gives the last write time in local time as "YYYY-MM-DD HH:MM:SS"; any failing step gives the
// unknown-date message.
std::string FileDateText(const std::string& path) {
    FILETIME ft, local;
    SYSTEMTIME st;
    if (!FileTime(path, ft) || !FileTimeToLocalFileTime(&ft, &local) ||
        !FileTimeToSystemTime(&local, &st))
        return EngineMessage(kMsgUnknownDate);
    return DigitsText(st.wYear, 10, 4) + "-" + DigitsText(st.wMonth, 10, 2) + "-" +
           DigitsText(st.wDay, 10, 2) + " " + DigitsText(st.wHour, 10, 2) + ":" +
           DigitsText(st.wMinute, 10, 2) + ":" + DigitsText(st.wSecond, 10, 2);
}

// The source is newer: by version when both have one, else by date when neither has.
bool SourceIsNewer(const std::string& source, const std::string& target) {
    const TVersion s = FileVersion(source), t = FileVersion(target);
    if (s.present && t.present)
        return std::lexicographical_compare(t.part, t.part + 4, s.part, s.part + 4);
    // One file with a version and one without cannot be compared, so the source is never newer.
    if (s.present || t.present) return false;
    FILETIME fs, ft;
    // Only a strictly later write time is newer, and a time that cannot be read on either side
    // counts as not newer.
    if (!FileTime(source, fs) || !FileTime(target, ft)) return false;
    return CompareFileTime(&fs, &ft) > 0;
}

// Stops a move that copies across volumes when the run is cancelled.
DWORD CALLBACK MoveProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                            DWORD, HANDLE, HANDLE, LPVOID terminate) {
    // The last argument is the terminate flag that CopyCall passes; PROGRESS_CANCEL makes the move
    // fail.
    return static_cast<std::atomic<bool>*>(terminate)->load() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

// One state per process, built on the first call.
TNativeState& NativeState() {
    static TNativeState state;
    return state;
}

void TNativeExecutor::Log(std::string_view line) {
    c_.host.Log(line);
}

void TNativeExecutor::Detail(std::string_view text) {
    Log(kEight + "< " + std::string(text) + " >");
}

void TNativeExecutor::StepDetail(std::string_view text) {
    Log(kTen + "< " + std::string(text) + " >");
}

// NATIVE_PROGRESS holds the running byte count as decimal text, and unreadable text counts as 0. A
// nested action adds nothing but still sets the text and the bar. The bar is clamped to the range
// and reversed in a rollback: range 1000 and position 1200 show 1000, or 0 backwards. "$IGNORE$"
// keeps the current progress text.
bool TNativeExecutor::Publish(std::string_view text, uint64_t bytes) {
    ScriptVariables& vars = c_.vars;
    uint64_t position = std::strtoull(vars.GetVariable(var::NATIVE_PROGRESS).c_str(), nullptr, 10);
    if (!nested_) {
        position += bytes;
        vars.SetVariable(var::NATIVE_PROGRESS, std::to_string(position), "Native Engine");
    }
    if (text != "$IGNORE$") vars.SetVariable(var::ZEPH_thProgressText, text, "Native Engine");
    vars.SetVariable(var::ZEPH_thMax, std::to_string(c_.range), "Native Engine");
    vars.SetVariable(var::ZEPH_thMin, "0", "Native Engine");
    const uint64_t shown = std::min(position, c_.range);
    vars.SetVariable(var::ZEPH_thProgress, std::to_string(c_.backwards ? c_.range - shown : shown),
                     "Native Engine");
    return !c_.terminate.load();
}

// Yes, No and Cancel share their values with the message box IDs, so the box's own answers and the
// TNativeAnswer values mean the same.
static_assert(kAnswerCancel == IDCANCEL && kAnswerYes == IDYES && kAnswerNo == IDNO);

int ShowNativeQuestion(const TNativeQuestion& question, const ScriptVariables& vars) {
    return win::QuestionBox(DialogWindow(vars), question.text, question.caption,
                            question.error ? IDI_ERROR : IDI_QUESTION,
                            {{kAnswerYes, EngineMessage(kMsgYes)},
                             {kAnswerNo, EngineMessage(kMsgNo)},
                             {kAnswerYesToAll, "Yes to &All"},
                             {kAnswerNoToAll, "N&o to All"},
                             {kAnswerCancel, EngineMessage(kMsgCancel)}});
}

bool TNativeExecutor::PublishWeight(std::string_view text) {
    // Reads action_, so it works only while Execute runs an action; the delayed run uses the
    // queued weight.
    return Publish(text, c_.delayedRun ? action_->queuedWeight : action_->immediateWeight);
}

int TNativeExecutor::Ask(const TNativeQuestion& question) {
    // A set ask callback takes the question; an empty one shows the box on this thread.
    if (c_.ask) return c_.ask(question);
    return ShowNativeQuestion(question, c_.vars);
}

bool TNativeExecutor::ErrorPrompt(const std::string& message, int attempt) {
    Log(kEight + "<NATIVE ERROR>");
    StepDetail(OneLine(message));
    Log(kEight + "</NATIVE ERROR>");
    ScriptVariables& vars = c_.vars;
    // The mode is read anew on every failure because the answers below change it. Any value but
    // RETRY, IGNORE or ABORT, empty included, leads to the question, or to a skip in a silent run.
    std::string mode = AsciiUpperCase(vars.GetVariable(var::NATIVE_ERROR));
    if (mode == "RETRY") {
        // Retrying a change that keeps failing would never end: after
        // kAutomaticRetries tries, a short pause before each, the change is
        // handled as without "RETRY": the user is asked, a silent run skips.
        if (attempt <= kAutomaticRetries) {
            Sleep(kRetryPauseMs);
            // A terminate request during the pause ends the retrying as a skip.
            return !c_.terminate.load();
        }
        StepDetail("Retried " + std::to_string(kAutomaticRetries) + " times");
        mode = "PROMPT";
    }
    if (mode == "IGNORE") return false;
    // Shared by ABORT and a cancelled question: it marks the script cancelled and sets aborted_,
    // which Retry turns into Aborted.
    auto abort = [&] {
        vars.SetVariable(var::ZEPH_IsCancelled, "TRUE", kErrorOrigin);
        aborted_ = true;
        return false;
    };
    if (mode == "ABORT") {
        // A rollback that stopped halfway would leave the machine neither as
        // it was nor as installed: it skips what it cannot undo and goes on.
        if (c_.backwards) return false;
        // Only this self-made stop fills failure; a user's cancel leaves it empty.
        NativeState().failure = OneLine(message);
        return abort();
    }
    if (vars.Silent()) return false;  // a silent run skips
    const int answer =
        Ask({message + "\r\r" + EngineMessage(kMsgTryAgain), EngineMessage(kMsgError), true});
    // The all-answers rewrite NATIVE_ERROR, so later failures of the run retry automatically or
    // are skipped without a question. Cancel, or any answer other than these four, aborts.
    if (answer == kAnswerYesToAll) vars.SetVariable(var::NATIVE_ERROR, "RETRY", kErrorOrigin);
    if (answer == kAnswerNoToAll) vars.SetVariable(var::NATIVE_ERROR, "IGNORE", kErrorOrigin);
    if (answer == kAnswerYes || answer == kAnswerYesToAll) return true;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) return false;
    return abort();
}

TNativeExecutor::Outcome TNativeExecutor::Retry(const std::string& item,
                                                FunctionRef<unsigned long()> change) {
    // attempt starts at 1 and counts the failures of this one change; the loop ends only on code 0
    // or when ErrorPrompt declines. aborted_ stays set once set, so any later decline also reports
    // Aborted.
    for (int attempt = 1;; ++attempt) {
        const DWORD code = change();
        if (code == 0) return Outcome::Done;
        if (!ErrorPrompt(SystemErrorText(code) + "\r\r" + item, attempt)) {
            return aborted_ ? Outcome::Aborted : Outcome::Skipped;
        }
    }
}

TNativeExecutor::Overwrite TNativeExecutor::OverwriteDecision(const std::string& source,
                                                              const std::string& target) {
    if (!win::PathExists(WidePath(target))) return Overwrite::Copy;
    ScriptVariables& vars = c_.vars;
    const std::string mode = AsciiUpperCase(vars.GetVariable(var::NATIVE_OVERWRITE));
    const bool older = SameTextAscii(vars.GetVariable(var::NATIVE_OVERWRITE_OLDER), "TRUE");
    if (mode == "NEVER") return Overwrite::Keep;
    if (older && mode == "ALWAYS") return Overwrite::Copy;
    const bool newer = SourceIsNewer(source, target);
    if (newer && mode == "ALWAYS") return Overwrite::Copy;
    if (!newer && !older) return Overwrite::Keep;
    // Left open for silent runs: the box's default button, Yes (copy).
    if (vars.Silent()) return Overwrite::Copy;
    const std::string text = target + "\r\r" + EngineMessage(kMsgOldFileVersion) +
                             FileVersion(target).Text() + "\r" + EngineMessage(kMsgOldFileDate) +
                             FileDateText(target) + "\r\r" + EngineMessage(kMsgNewFileVersion) +
                             FileVersion(source).Text() + "\r" + EngineMessage(kMsgNewFileDate) +
                             FileDateText(source) + "\r\r" + EngineMessage(kMsgOverwriteQuestion);
    // The question shows both files' versions and dates. The all-answers set NATIVE_OVERWRITE for
    // the rest of the run, and Cancel aborts.
    const int answer = Ask({text, EngineMessage(kMsgOverwrite)});
    if (answer == kAnswerYesToAll)
        vars.SetVariable(var::NATIVE_OVERWRITE, "ALWAYS", kOverwriteOrigin);
    if (answer == kAnswerNoToAll)
        vars.SetVariable(var::NATIVE_OVERWRITE, "NEVER", kOverwriteOrigin);
    if (answer == kAnswerYes || answer == kAnswerYesToAll) return Overwrite::Copy;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) return Overwrite::Keep;
    vars.SetVariable(var::ZEPH_IsCancelled, "TRUE", kErrorOrigin);
    aborted_ = true;
    return Overwrite::Abort;
}

bool TNativeExecutor::Execute(std::string_view action, const std::vector<std::string>& fields,
                              bool nested) {
    return ExecuteRead(action, ReadActionRecord(action, fields), nested);
}

bool TNativeExecutor::ExecuteQueued(std::string_view action, std::string_view recordText) {
    return ExecuteRead(action, ReadActionRecord(action, recordText), false);
}

// No record means the fields could not be read. A name without a native row only gets its log
// lines, and one with a row failed to parse and fails.
bool TNativeExecutor::ExecuteRead(std::string_view action,
                                  const std::optional<TActionRecord>& record, bool nested) {
    if (record) return Execute(*record, nested);
    const TNativeAction* row = FindNativeAction(action);
    if (!row || !row->RunsNatively()) {
        // A name without a native action is passed over, as the interpreter
        // passes over a command it does not know.
        Log(kEight + "<" + std::string(action) + ">");
        // The closing line is left out when the run has already stopped.
        if (aborted_ || c_.terminate.load()) return false;
        Log(kEight + "</" + std::string(action) + ">");
        return true;
    }
    // A record that does not fit its action's layout is never read: the action fails.
    Log(kEight + "<NATIVE ERROR>");
    StepDetail("Damaged action record: " + std::string(action));
    Log(kEight + "</NATIVE ERROR>");
    return false;
}

bool TNativeExecutor::Execute(const TActionRecord& record, bool nested) {
    // The running action and the nested flag are saved and restored, so an action started inside
    // another (EnsureFolder's folder creation) reports its own weight and then gives the outer one
    // back. Nesting is passed down, never cleared.
    const TNativeAction* const outerAction = action_;
    const bool outerNested = nested_;
    action_ = &ActionOf(record);
    nested_ = nested || outerNested;
    const std::string name(action_->name);
    Log(kEight + "<" + name + ">");
    const bool ok = std::visit([this](const auto& r) { return Perform(r); }, record);
    action_ = outerAction;
    nested_ = outerNested;
    // The closing log line marks only a success; a failure or an earlier abort returns false
    // without it.
    if (!ok || aborted_ || c_.terminate.load()) return false;
    Log(kEight + "</" + name + ">");
    return true;
}

bool TNativeExecutor::CopyCall(const std::string& source, const std::string& destination,
                               CopyKind kind, bool onlyNew) {
    // NATIVE_PROGRESS is restored after a failed copy so the bytes of a partial copy do not stay
    // counted. The last error is saved around that restore and set again for the caller.
    const std::string backup = c_.vars.GetVariable(var::NATIVE_PROGRESS);
    // The payload commands' copies always count their bytes (the scale of an
    // action run at once includes them); local copies only in the delayed queue,
    // where their bytes are their weight.
    const bool countBytes = c_.delayedRun || kind == CopyKind::Install;
    const std::wstring from = WidePath(source), to = WidePath(destination);
    bool done;
    if (kind == CopyKind::LocalMove) {
        // A move within a volume is a rename; across volumes the system copies.
        done = MoveFileWithProgressW(from.c_str(), to.c_str(), MoveProgress, &c_.terminate,
                                     MOVEFILE_COPY_ALLOWED);  // never replaces
        if (done && countBytes) {
            // The moved file's size is joined from its high and low 32-bit halves and published
            // once, after the move.
            WIN32_FILE_ATTRIBUTE_DATA moved;
            if (GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &moved))
                Publish("$IGNORE$", (uint64_t{moved.nFileSizeHigh} << 32) | moved.nFileSizeLow);
        }
    } else {
        done = win::CopyFileData(from, to, onlyNew, [&](uint64_t bytes) {
            // Returning false stops the copy, which happens when Publish sees termination or the
            // terminate flag is set.
            return (!countBytes || Publish("$IGNORE$", bytes)) && !c_.terminate.load();
        });
    }
    if (!done) {
        const DWORD error = GetLastError();
        c_.vars.SetVariable(var::NATIVE_PROGRESS, backup, "Native Engine");
        SetLastError(error);
        return false;
    }
    return true;
}

bool TNativeExecutor::EnsureFolder(const std::string& folder) {
    // The folder of the last file is known to exist: files come folder by folder.
    if (folder.empty() || folder == knownFolder_) return true;
    if (!win::FolderExists(WidePath(folder)) && !Execute(TCreateFolderRecord{folder}, true))
        return false;
    // The folder is cached only when it exists afterwards, so a nested create that was skipped is
    // looked for again next time.
    if (win::FolderExists(WidePath(folder))) knownFolder_ = folder;
    return true;
}

// Returns false after the prompt whatever the answer, so the entry is never followed; the answer
// only matters if it aborts the run.
bool TNativeExecutor::ManifestEntryContained(const TManifestFile& file) {
    if (IsContainedRelativePath(file.source, false) && IsContainedRelativePath(file.target, true))
        return true;
    // A manifest entry that leaves its folders is never followed.
    ErrorPrompt("The file list names a path outside its folder\r\r" + file.source + " -> " +
                file.target);
    return false;
}

TNativeExecutor::Outcome TNativeExecutor::CopyOneFile(const std::string& source,
                                                      const std::string& target, bool logDelete,
                                                      CopyKind kind) {
    // Cleared at each call, so it describes only the last copy.
    replacedAtRestart_ = false;
    const bool local = kind != CopyKind::Install;
    // Most targets are new: one copy that refuses to replace anything, with no
    // existence check before it (under Wine each costs a server round trip). A
    // target that is there, or any failure, takes the full way below.
    if (!EnsureFolder(ParentFolder(target))) return Outcome::Aborted;
    TUndoEntryScope undoEntry;
    // The undo entry is collected before the first copy and kept only if that copy succeeds;
    // otherwise it is dropped and collected anew below.
    if (logDelete)
        undoEntry.Collect(SingleFieldEntry(undo::kDeleteFile, target, 1024, BitnessMode()));
    if (CopyCall(source, target, kind, true)) {
        undoEntry.Keep();
        Detail(local ? source + " -> " + target : target);
        return Outcome::Done;
    }
    const DWORD first = GetLastError();
    undoEntry.Drop();
    // The copy removed what it had created itself; a target that was there
    // before stays as it is.
    if (c_.terminate.load()) {
        aborted_ = true;
        return Outcome::Aborted;
    }
    // An existing target is the expected failure of the first copy. Any other error checks the
    // source first, so a missing source leaves the target untouched.
    if (first != ERROR_FILE_EXISTS && first != ERROR_ALREADY_EXISTS) {
        const Outcome readable = SourceReadable(source);
        if (readable != Outcome::Done) return readable;
    }
    const Overwrite decision = OverwriteDecision(source, target);
    if (decision == Overwrite::Abort) return Outcome::Aborted;
    if (decision == Overwrite::Keep) return Outcome::Skipped;
    std::string destination = target;
    if (win::PathExists(WidePath(target))) {
        NativeLog().Replacing(target);
        // An in-use target is renamed to the first free name from target.0 to target.999; that
        // file is deleted at the next restart, and the copy goes to target. If a rename fails or
        // all names are taken, the copy goes to the first free cache file move.N and replaces
        // target at restart.
        if (InUse(target)) {
            // Moved aside and deleted at the next restart, or replaced then.
            bool moved = false;
            for (int n = 0; n < 1000 && !moved; ++n) {
                const std::string aside = target + "." + std::to_string(n);
                if (win::PathExists(WidePath(aside))) continue;
                moved = MoveFileW(WidePath(target).c_str(), WidePath(aside).c_str());
                if (moved)
                    MoveFileExW(WidePath(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                else
                    break;
            }
            if (!moved) {
                const std::string cache = WithBackslash(c_.vars.GetVariable(var::ENGINECACHE));
                for (int n = 0;; ++n) {
                    destination = cache + "move." + std::to_string(n);
                    if (!win::PathExists(WidePath(destination))) break;
                }
                NativeState().rebootNeeded = true;
                replacedAtRestart_ = true;
            }
        } else {
            // Attributes are cleared first so that a read-only file can be deleted.
            SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(WidePath(target).c_str());
        }
    }
    if (!EnsureFolder(ParentFolder(destination))) return Outcome::Aborted;
    if (logDelete)
        undoEntry.Collect(SingleFieldEntry(undo::kDeleteFile, target, 1024, BitnessMode()));
    const std::string item = local ? source + "\r->\r" + target : target;
    // A failed copy whose destination exists anyway counts as done. A terminate request returns 0
    // to end the loop, with aborted_ set so the caller reports Aborted.
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        if (CopyCall(source, destination, kind, false)) return 0;
        const DWORD error = GetLastError();
        if (c_.terminate.load()) {
            aborted_ = true;
            return 0;
        }
        return win::FileExists(WidePath(destination)) ? 0 : error;
    });
    if (aborted_) return Outcome::Aborted;
    if (outcome != Outcome::Done) return outcome;
    undoEntry.Keep();
    // Only the cache case has another destination, and its move over target waits for the restart.
    if (destination != target) {
        MoveFileExW(WidePath(destination).c_str(), WidePath(target).c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    }
    Detail(local ? source + " -> " + target : target);
    return Outcome::Done;
}

// Nothing of an existing target is touched before its source can be read: a
// run without its sources leaves the installed file as it is. A silent run
// that would skip the file (unless NATIVE_ERROR is "IGNORE") stops instead: a
// file it cannot install is a failed run, never a quiet success.
TNativeExecutor::Outcome TNativeExecutor::SourceReadable(const std::string& source) {
    // The source is opened for reading and closed at once. Sharing read and write lets a file that
    // another program holds open still pass.
    const Outcome outcome = Retry(source, [&]() -> DWORD {
        const HANDLE h =
            CreateFileW(WidePath(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(h);
        return 0;
    });
    // Anything but a skip in a silent run without IGNORE is returned as it came.
    if (outcome != Outcome::Skipped || !c_.vars.Silent() ||
        SameTextAscii(c_.vars.GetVariable(var::NATIVE_ERROR), "IGNORE"))
        return outcome;
    NativeState().failure = "The setup's source file cannot be read: " + source;
    c_.vars.SetVariable(var::ZEPH_IsCancelled, "TRUE", kErrorOrigin);
    aborted_ = true;
    return Outcome::Aborted;
}

namespace {

// The section lines and the native state around a thread run.
void RunSection(TNativeContext& context, const std::function<bool(TNativeExecutor&)>& run) {
    TNativeState& state = NativeState();
    TNativeExecutor executor(context);
    // The bitness mode is restored because queued entries set their own.
    const std::string saved = BitnessMode();
    try {
        // Only a std::exception becomes result -1 with errorText; any other exception leaves the
        // section.
        state.result = run(executor) ? 1 : 0;
    } catch (const std::exception&) {
        state.result = -1;
        state.errorText = "General setup failure";
    }
    SetBitnessMode(saved);
}

}  // namespace

void RunNativeAction(TNativeContext& context, const TActionRecord& record) {
    // The range comes from the script's native progress total, and a negative total counts as an
    // empty range.
    RunSection(context, [&](TNativeExecutor& executor) {
        // Immediate actions run against the script's full scale of native progress.
        context.range =
            static_cast<uint64_t>(std::max<int64_t>(0, context.image.NativeProgressTotal));
        executor.Log("      <NATIVE INSTALL>");
        const bool ok = executor.Execute(record);
        executor.Log("      </NATIVE INSTALL>");
        return ok;
    });
}

void RunDelayedQueue(TNativeContext& context) {
    RunSection(context, [&](TNativeExecutor& executor) {
        // delayedRun makes PublishWeight use the queued weights, and the range is the queue's
        // weight.
        context.delayedRun = true;
        executor.Log("      <NATIVE DELAYEDINSTALL>");
        const TSpoolQueue& queue = SpoolQueue();
        context.range = queue.weight;
        for (size_t k = 0; k < queue.Count(); ++k) {
            const TSpoolQueue::Entry entry = queue.At(k);
            SetBitnessMode(entry.bitness);
            // Each entry runs in the bitness mode it was queued with. The first failing entry
            // stops the queue without the closing log line.
            if (!executor.ExecuteQueued(entry.action, entry.record)) return false;
        }
        executor.Log("      </NATIVE DELAYEDINSTALL>");
        return true;
    });
}

}  // namespace qv
