// The native executor: turns action records into changes of the machine (files,
// folders, registry values, INI entries, environment variables, shortcuts), each
// with its undo entry in the native install log, its engine log lines, progress,
// and the error and overwrite prompts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ScriptVariables;
class TRunHost;
struct TScriptImage;

// The process-wide native state read after "Apply Changes".
struct TNativeState {
    int result = 1;  // 1 success, 0 failure or cancel, -1 an action raised an exception
    std::string errorText;
    bool rebootNeeded = false;
};
TNativeState& NativeState();

// A question the worker asks the user: shown on the main thread, which waits
// for the worker and services the question while it waits.
struct TNativeQuestion {
    std::string text;
    std::string caption;
    unsigned flags = 0;  // message box style
};
using TAskUser = std::function<int(const TNativeQuestion&)>;

struct TNativeContext {
    ScriptVariables& vars;
    const TScriptImage& image;
    TRunHost& host;
    std::atomic<bool>& terminate;  // the spooler's terminate request
    bool delayedRun = false;
    uint64_t range = 0;      // the progress range
    TAskUser ask;            // empty: the question is shown by the calling thread
    bool backwards = false;  // a rollback: the bar runs from full to empty
};

class TNativeExecutor {
  public:
    explicit TNativeExecutor(TNativeContext& context) : c_(context) {}

    // Runs one action; false when it failed or was aborted.
    bool Execute(std::string_view action, const std::vector<std::string>& record,
                 bool nested = false);
    void Log(std::string_view line);

  private:
    friend class TUndoPass;  // the undo pass uses the retry loop, prompts and progress
    enum class Outcome { Done, Skipped, Aborted };
    // The retry loop around one change: the change returns 0 or a system error code.
    template <class Change>
    Outcome Retry(const std::string& item, Change change);
    // The same for a change held in a function (0 or a system error code).
    Outcome RetryChange(const std::string& item, const std::function<unsigned long()>& change);
    // The error prompt: true to retry; sets aborted_ on an abort.
    bool ErrorPrompt(const std::string& message);
    int Ask(const TNativeQuestion& question);
    enum class Overwrite { Copy, Keep, Abort };
    Overwrite OverwriteDecision(const std::string& source, const std::string& target);
    // Adds the bytes to NATIVE_PROGRESS (not when nested) and reports the text;
    // false once termination was requested.
    bool Publish(std::string_view text, uint64_t bytes);
    void Detail(std::string_view text);

    bool WriteRegistry(const std::vector<std::string>& r);
    bool InstallFiles(const std::vector<std::string>& r);
    bool CreateFolder(const std::vector<std::string>& r);
    bool EditIniFile(const std::vector<std::string>& r);
    bool SetEnvironment(const std::vector<std::string>& r);
    bool CreateShortcut(const std::vector<std::string>& r);
    bool DeleteFiles(const std::vector<std::string>& r);
    bool CreateFileType(const std::vector<std::string>& r);

    // A copy of source over target with the overwrite decision, in-use handling,
    // missing parents and the undo entry; Skipped when not copied.
    Outcome CopyOneFile(const std::string& source, const std::string& target, bool logDelete);
    bool EnsureFolder(const std::string& folder);

    TNativeContext& c_;
    bool nested_ = false;
    bool aborted_ = false;
};

// The engine log's section lines and the thread run of one action, the delayed
// queue ("DELAYEDINSTALL"), with the native state set from the outcome.
void RunNativeAction(TNativeContext& context, std::string_view action,
                     const std::vector<std::string>& record);

}  // namespace qv
