// The native executor: turns action records into changes of the machine (files,
// folders, registry values, INI entries, environment variables, shortcuts,
// services, ODBC drivers and data sources, assemblies), each
// with its undo entry in the native install log, its engine log lines, progress,
// and the error and overwrite prompts. This file's executor holds what the
// actions share; the actions themselves live one file per family.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FunctionRef.h"
#include "NativeActionRecords.h"

namespace qv {

class ScriptVariables;
struct TNativeAction;
class TRunHost;
struct TManifestFile;
struct TScriptImage;

// The process-wide native state read after "Apply Changes".
struct TNativeState {
    int result = 1;  // 1 success, 0 failure or cancel, -1 an action raised an exception
    std::string errorText;
    bool rebootNeeded = false;
    // Why the native engine stopped a run by itself (NATIVE_ERROR "ABORT", a
    // silent run that cannot ask); empty when the user cancelled.
    std::string failure;
};
TNativeState& NativeState();

// A question the worker asks the user: shown on the main thread, which waits
// for the worker and services the question while it waits.
struct TNativeQuestion {
    std::string text;
    std::string caption;
    bool error = false;  // the error icon, else the question icon
};
// The buttons of a question: Yes, No and Cancel answer as in a message box.
enum TNativeAnswer : int {
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
    kAnswerYesToAll = 20,
    kAnswerNoToAll = 21,
};
using TAskUser = std::function<int(const TNativeQuestion&)>;

// Shows the question with its five buttons, owned by the dialog window
// (WINDOWHANDLE); returns the answer.
int ShowNativeQuestion(const TNativeQuestion& question, const ScriptVariables& vars);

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

    // Runs one action; false when it failed or was aborted. Fields that do not
    // fit the action's record layout are refused: nothing is changed and the
    // action fails. A name without a native action only gets its log lines.
    bool Execute(std::string_view action, const std::vector<std::string>& fields,
                 bool nested = false);
    bool Execute(const TActionRecord& record, bool nested = false);
    // An action of the delayed queue, from its record's comma text.
    bool ExecuteQueued(std::string_view action, std::string_view recordText);
    void Log(std::string_view line);

  private:
    friend class TUndoPass;  // the undo pass uses the retry loop, prompts and progress
    bool ExecuteRead(std::string_view action, const std::optional<TActionRecord>& record,
                     bool nested);
    enum class Outcome { Done, Skipped, Aborted };
    // The retry loop around one change: the change returns 0 or a system error code.
    Outcome Retry(const std::string& item, FunctionRef<unsigned long()> change);
    // The error prompt: true to retry; sets aborted_ on an abort. attempt counts
    // the failures of one change so far (bounds NATIVE_ERROR "RETRY").
    bool ErrorPrompt(const std::string& message, int attempt = 1);
    int Ask(const TNativeQuestion& question);
    enum class Overwrite { Copy, Keep, Abort };
    Overwrite OverwriteDecision(const std::string& source, const std::string& target);
    // Adds the bytes to NATIVE_PROGRESS (not when nested) and reports the text;
    // false once termination was requested.
    bool Publish(std::string_view text, uint64_t bytes);
    // Publishes the running action's own weight, as queued or as run at once
    // (its row of the native-action table, which the queue and qvscript's
    // progress scale also read).
    bool PublishWeight(std::string_view text);
    // The engine log's line for a change done ("< text >"), and for a step of it.
    void Detail(std::string_view text);
    void StepDetail(std::string_view text);

    // The executor entries, one for each record type, by family.
    // NativeRegistryActions.cpp
    bool Perform(const TWriteRegistryRecord& r);
    bool Perform(const TCreateFileTypeRecord& r);
    // NativeFileActions.cpp
    bool Perform(const TInstallFilesRecord& r);
    bool Perform(const TCreateFolderRecord& r);
    bool Perform(const TDeleteFilesRecord& r);
    // NativeIniActions.cpp
    bool Perform(const TEditIniFileRecord& r);
    // NativeEnvironmentActions.cpp
    bool Perform(const TSetEnvironmentRecord& r);
    // NativeShortcutActions.cpp
    bool Perform(const TCreateShortcutRecord& r);
    bool Perform(const TAdvertisedShortcutRecord& r);
    // NativeServiceActions.cpp
    bool Perform(const TInstallServiceRecord& r);
    bool Perform(const TControlServiceRecord& r);
    // NativeOdbcActions.cpp
    bool Perform(const TInstallOdbcDriverRecord& r);
    bool Perform(const TCreateOdbcDsnRecord& r);
    // NativeAssemblyActions.cpp
    bool Perform(const TInstallAssemblyRecord& r);
    // NativeLocalFileActions.cpp
    bool Perform(const TCopyMoveLocalFilesRecord& r);
    // Registers an installed file (regsvr32, or an .EXE's /regserver), at the
    // next logon when it was replaced at restart.
    Outcome SelfRegister(const std::string& target, bool replacedAtRestart);
    // Registers (or unregisters) the file and waits: an ".EXE" runs with
    // " /regserver" (" /unregserver"), anything else goes through the regsvr32
    // of the system folder that matches its image, in the 64-bit mode of that
    // image. A program that ends with an exit code other than 0 has failed.
    // Retried as any change, named by item.
    Outcome RunRegistration(const std::string& item, const std::string& target, bool registering,
                            bool atNextLogon);

    // How a file copy runs: "Install Files" and its kin, or "Copy/Move Local
    // Files" copying or moving (their messages show source -> target).
    enum class CopyKind { Install, LocalCopy, LocalMove };
    // A copy of source over target with the overwrite decision, in-use handling,
    // missing parents and the undo entry; Skipped when not copied.
    Outcome CopyOneFile(const std::string& source, const std::string& target, bool logDelete,
                        CopyKind kind = CopyKind::Install);
    Outcome SourceReadable(const std::string& source);
    // Copies a manifest group into a folder, as the service and driver actions
    // do; with intoSubfolders the pair's second line is a subfolder below it
    // (else it names something else: the driver's setup file). Each file that
    // is in place afterwards goes to placed with its pair's second line. False
    // when the action must stop.
    struct TPlacedFile {
        std::string target;
        std::string second;
    };
    bool CopyGroup(const std::string& header, const std::string& folder, bool intoSubfolders,
                   bool logDelete, std::vector<TPlacedFile>& placed);
    // One copy (or move) call with progress; onlyNew refuses an existing target.
    // False with the system's last error.
    bool CopyCall(const std::string& source, const std::string& destination, CopyKind kind,
                  bool onlyNew);
    bool EnsureFolder(const std::string& folder);
    // A manifest entry whose source stays inside the data folder and whose
    // second line (a subfolder or a setup file name) inside the target folder;
    // any other goes through the error prompt and is not followed.
    bool ManifestEntryContained(const TManifestFile& file);

    TNativeContext& c_;
    const TNativeAction* action_ = nullptr;  // the action running (PublishWeight)
    bool nested_ = false;
    bool aborted_ = false;
    bool replacedAtRestart_ = false;  // the last copy waits for the next restart
    std::string knownFolder_;         // a folder known to exist (EnsureFolder)
};

// The file a "Create Shortcut" record makes: its folder, its name and ".lnk".
std::string ShortcutFile(const TCreateShortcutRecord& record);

// The bytes of the files a "Copy/Move Local Files" record matches now: its
// weight in the delayed queue.
uint64_t LocalFilesSize(const TCopyMoveLocalFilesRecord& record);

// The bytes of the data folder's files in the manifest group of a header: the
// weight of a payload command in the delayed queue, so that the queue's range
// covers the copies that count their bytes. Each source folder is listed once.
uint64_t GroupFilesSize(const std::vector<std::string>& manifest, const std::string& header,
                        const std::string& dataDir);

// The engine log's section lines and the thread run of one action, or of the
// delayed queue ("DELAYEDINSTALL"), with the native state set from the outcome.
void RunNativeAction(TNativeContext& context, const TActionRecord& record);
void RunDelayedQueue(TNativeContext& context);

}  // namespace qv
