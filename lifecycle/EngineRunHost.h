// The interpreter's host in the engine: setup log, message boxes, message pump,
// the predefined variables and what is read back from them before every command.
#pragma once

#include <memory>
#include <string>

#include "Bootstrap.h"
#include "DialogCommands.h"
#include "Localization.h"
#include "MessageCommands.h"
#include "Registration.h"
#include "RunHost.h"

namespace qv {

class ScriptVariables;
class TDialogHost;
struct TScriptImage;

// What start-up knows that the script sees as variables.
struct TStartupValues {
    std::string engineFolder, exeFile, tempFolder, supportFolder, commandLineTail, logPath,
        packagePath, policyPath, packageSfxPath;
};

class TEngineRunHost : public TRunHost {
  public:
    // The dialog host shows the dialogs and pumps the messages.
    TEngineRunHost(const ScriptVariables& vars, TStartupValues values, const TScriptImage& image,
                   TDialogHost& dialogs);
    ~TEngineRunHost() override;

    // The predefined variables in their order, with the bootstrap between
    // "<BootStrap>" and "</BootStrap>"; ends the run at once when another run
    // of the product holds the single-instance marker.
    void InitializeVariables(TScriptRun& run) override;
    // Before every command: the setup log path, the silent flag, a moved engine
    // cache, DATE and TIME, ENGINECACHE and UNINSTALLLINK, PROGRESS and
    // PROGRESSTEXT republished while a dialog is up, and ABORT.
    void RefreshFromVariables(TScriptRun& run) override;
    void EndOfScript(TScriptRun& run) override;
    void AfterApplyChanges(TScriptRun& run, bool install, bool uninstall) override;
    void Log(std::string_view line) override;
    void RememberVariable(std::string_view name) override;
    std::string AcceptNativeLogging(std::string_view value) override;
    void ShowError(std::string_view text) override;
    void PumpMessages() override;
    uint32_t TickCount() override;
    [[noreturn]] void TerminateProcess(int exitCode) override;
    int DisplayDialog(TScriptRun& run, size_t command) override;
    void HideDialog(TScriptRun& run) override;
    void RefreshProgress(std::string_view text, int64_t position) override;
    void SetBusy(bool busy) override;
    TImageListPool* HostForm() override;
    TMessageWindows* MessageWindows() override { return messages_.get(); }
    std::string TranslateParameter(std::string_view text, std::string_view commandId,
                                   int ordinal) override {
        return localization_.TranslateParameter(text, commandId, ordinal);
    }
    std::optional<std::string> TranslateDialogText(std::string_view key,
                                                   std::string_view control) override {
        return localization_.TranslateDialogText(key, control);
    }

    // True when the single-instance check ended the run before its first command.
    bool EndedBySingleInstance() const { return singleInstanceTaken_; }

  private:
    struct Refresh;
    void ApplyCacheOverride(ScriptVariables& vars);
    void RepublishProgress(ScriptVariables& vars);
    // An unfinished write-ahead record of an earlier run of the product (killed
    // or crashed halfway) is rolled back before the first command.
    void RecoverUnfinishedRun(TScriptRun& run);
    // Empty component lists whose sizes are the image's component-size section,
    // for the bootstrap to fill.
    void ResetComponents();
    TRegistrationInput RegistrationInput(TScriptRun& run) const;

    const ScriptVariables& vars_;
    TStartupValues values_;
    const TScriptImage& image_;
    TDialogHost& dialogs_;
    TDialogCommands commands_;
    std::unique_ptr<TMessageWindows> messages_;
    TInstanceData instance_;
    TBootstrap bootstrap_;
    std::unique_ptr<Refresh> refresh_;
    TLocalization localization_;
    bool languageCancelled_ = false;
    bool administrator_ = false;
    bool singleInstanceTaken_ = false;
    // What the run did to the registration, for the instance data saved at its end.
    bool registered_ = false;
    bool engineCacheRemoved_ = false;
};

}  // namespace qv
