#include "EngineRunHost.h"

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <string>
#include <vector>

#include "ComponentRegistry.h"
#include "DialogHost.h"
#include "EngineCacheFolder.h"
#include "ExternalNames.h"
#include "IntegrityStore.h"
#include "MessageWindows.h"
#include "NativeExecutor.h"
#include "NativeLog.h"
#include "PathText.h"
#include "PredefinedVariables.h"
#include "Registration.h"
#include "Registry.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "SetupLog.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "UndoPass.h"
#include "WideFiles.h"
#include "WindowTitle.h"
#include "WorkerProgress.h"
#include "WriteAheadRecord.h"
#include "mscriptexec.h"

namespace qv {

namespace {

std::string DateText(const SYSTEMTIME& t) {
    char buf[128] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, sizeof buf);
    return buf;
}

std::string TimeText(const SYSTEMTIME& t) {
    char buf[128] = {};
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, buf, sizeof buf);  // long format
    return buf;
}

// Desktop composition, or visual themes where composition is off.
bool GlassAvailable() {
    bool glass = false;
    if (HMODULE dwm = LoadSystemLibrary("dwmapi.dll")) {
        using Enabled = HRESULT(WINAPI*)(BOOL*);
        auto enabled = reinterpret_cast<Enabled>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
        BOOL on = FALSE;
        glass = enabled && SUCCEEDED(enabled(&on)) && on;
        FreeLibrary(dwm);
    }
    if (glass) return true;
    if (HMODULE theme = LoadSystemLibrary("uxtheme.dll")) {
        using Active = BOOL(WINAPI*)();
        auto active = reinterpret_cast<Active>(
            reinterpret_cast<void*>(GetProcAddress(theme, "IsThemeActive")));
        glass = active && active();
        FreeLibrary(theme);
    }
    return glass;
}

std::string RegisteredOwnerValue(const char* name) {
    return win::ReadRegistryString(HKEY_LOCAL_MACHINE,
                                   "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                                   win::Is64BitWindows());
}

class TEngineSteps : public TInitializationSteps {
  public:
    TEngineSteps(TBootstrap& bootstrap, bool administrator, const std::string& tempFolder,
                 TRunHost& host, TLocalization& localization, bool& languageCancelled)
        : bootstrap_(bootstrap),
          administrator_(administrator),
          temp_(tempFolder),
          host_(host),
          localization_(localization),
          languageCancelled_(languageCancelled) {}

    void Bootstrap(ScriptVariables& vars) override {
        host_.Log("    <BootStrap>");
        bootstrap_.Run(vars, administrator_);
        host_.Log("    </BootStrap>");
    }
    void MainBlockStarts() override { host_.Log("    <zeph>"); }
    bool SingleInstanceTaken() override { return !bootstrap_.TakeSingleInstance(temp_); }
    std::string Title() override { return bootstrap_.Identity().title; }
    void AfterInitialization(ScriptVariables& vars) override {
        bootstrap_.AfterInitialization(vars);
    }
    std::string ChooseLanguage(ScriptVariables& vars) override {
        return localization_.ChooseLanguage(vars, host_, languageCancelled_);
    }
    std::string DateText() override {
        SYSTEMTIME t;
        GetLocalTime(&t);
        return qv::DateText(t);
    }
    std::string TimeText() override {
        SYSTEMTIME t;
        GetLocalTime(&t);
        return qv::TimeText(t);
    }

  private:
    TBootstrap& bootstrap_;
    bool administrator_;
    std::string temp_;
    TRunHost& host_;
    TLocalization& localization_;
    bool& languageCancelled_;
};

// A watch on a variable: true once after each write.
class TWatch {
  public:
    bool Changed(TVariableManager& store, const char* name) {
        if (slot_ < 0) slot_ = store.Watch(name);
        const uint32_t version = store.WatchVersion(slot_);
        if (started_ && version == version_) return false;
        started_ = true;
        version_ = version;
        return true;
    }

  private:
    int slot_ = -1;
    uint32_t version_ = 0;
    bool started_ = false;
};

// Creates a folder with its missing parents; the folders it created, deepest last.
bool CreateFolderPath(const std::string& folder, std::vector<std::string>& created) {
    std::string path = folder;
    if (!path.empty() && path.back() == '\\') path.pop_back();
    for (size_t p = path.find('\\', 3);; p = path.find('\\', p + 1)) {
        const std::string part = p == std::string::npos ? path : path.substr(0, p);
        if (!win::PathExists(part)) {
            if (!CreateDirectoryA(part.c_str(), nullptr)) return false;
            created.push_back(part);
        }
        if (p == std::string::npos) return true;
    }
}

}  // namespace

// What the refresh before every command remembers between commands.
struct TEngineRunHost::Refresh {
    TWatch logged, overrideCache, abort, cancelled, cacheInputs[5], progress, progressText;
    std::string publishedText;
    int64_t publishedPosition = 0;
    bool progressPending = false;
    std::string appliedOverride;
    WORD second = 0xFFFF, minute = 0xFFFF;
    DWORD clockTick = 0, cacheTick = 0;
};

// What runs once per run, or when a rare variable changed, is marked
// [[gnu::cold]]: built for size in this file built for speed
// (qv_speed_critical); the refresh before every command is not.
[[gnu::cold]] TEngineRunHost::TEngineRunHost(const ScriptVariables& vars, TStartupValues values,
                                             const TScriptImage& image, TDialogHost& dialogs)
    : vars_(vars),
      values_(std::move(values)),
      image_(image),
      dialogs_(dialogs),
      commands_(dialogs),
      messages_(std::make_unique<TSystemMessageWindows>(dialogs.HostForm())),
      bootstrap_(image, values_.engineFolder, values_.exeFile, values_.packagePath, instance_),
      refresh_(std::make_unique<Refresh>()),
      localization_(values_.supportFolder, values_.packagePath, image) {
    dialogs_.Binding().SetTranslator([this](std::string_view key, std::string_view control) {
        return localization_.TranslateDialogText(key, control);
    });
}

TEngineRunHost::~TEngineRunHost() = default;

int TEngineRunHost::DisplayDialog(TScriptRun& run, size_t command) {
    return commands_.Display(run, command, run.InWizardLoop());
}

void TEngineRunHost::HideDialog(TScriptRun& run) {
    commands_.Hide(run);
}

void TEngineRunHost::RefreshProgress(std::string_view text, int64_t position) {
    dialogs_.RefreshProgress(text, false, 0, 100, position);
}

void TEngineRunHost::SetBusy(bool busy) {
    dialogs_.HostForm().SetBusy(busy);
}

TImageListPool* TEngineRunHost::HostForm() {
    return &dialogs_.HostForm();
}

[[gnu::cold]] std::string TEngineRunHost::AcceptNativeLogging(std::string_view value) {
    std::string code = vars_.GetVariable(var::PRODUCTCODE);
    if (code.empty()) code = image_.ProductCode;
    const std::string fallback = NativeLogBase(vars_.GetVariable(var::ENGINECACHE), code);
    // Pending entries that go to a whole log renew its digest (see FlushCheckedNativeLog).
    const std::string target = value.empty() ? fallback : std::string(value);
    const HKEY root = RegistrationRoot(vars_);
    const bool pending = !NativeLog().Pending().empty();
    const bool whole = pending && ReadCheckedNativeLog(root, target).fault.empty();
    const std::string accepted = AcceptNativeLogBase(NativeLog(), std::string(value), fallback);
    if (whole && NativeLog().Pending().empty()) StoreNativeLogDigest(root, target);
    return accepted;
}

void TEngineRunHost::Log(std::string_view line) {
    SetupLog().WriteLine(line);
}

[[gnu::cold]] void TEngineRunHost::InitializeVariables(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    administrator_ = IsUserAnAdmin() != FALSE;
    TRunFacts facts;
    facts.exePath = values_.engineFolder + values_.exeFile;
    facts.engineFolder = values_.engineFolder;
    facts.tempFolder = values_.tempFolder;
    facts.supportFolder = values_.supportFolder;
    facts.commandLineTail = values_.commandLineTail;
    facts.logPath = values_.logPath;
    facts.packagePath = values_.packagePath;
    facts.policyPath = values_.policyPath;
    facts.packageSfxPath = values_.packageSfxPath;
    facts.version = image_.DisplayVersion;
    facts.company = image_.Publisher;
    facts.silent = vars.Silent();
    facts.administrator = administrator_;
    facts.glass = GlassAvailable();
    facts.userName = RegisteredOwnerValue("RegisteredOwner");
    facts.userCompany = RegisteredOwnerValue("RegisteredOrganization");
    facts.tickCount = GetTickCount();
    ResetComponents();
    TEngineSteps steps(bootstrap_, administrator_, values_.tempFolder, *this, localization_,
                       languageCancelled_);
    if (!InitializePredefinedVariables(vars, facts, steps)) {
        singleInstanceTaken_ = true;
        run.EndRun();  // another run of this product is active: no command runs
    }
    if (!singleInstanceTaken_) RecoverUnfinishedRun(run);
    if (languageCancelled_) run.CancelByUser("the user cancelled the language selection");
}

void TEngineRunHost::ResetComponents() {
    Components() = TComponentRegistry();
    Components().SetImageSizes(image_.ComponentSizes);
}

void TEngineRunHost::RememberVariable(std::string_view name) {
    Components().Remember(name);
}

[[gnu::cold]] void TEngineRunHost::ApplyCacheOverride(ScriptVariables& vars) {
    const std::string value = vars.GetVariable(var::OVERRIDECACHE);
    if (value.empty() || value == refresh_->appliedOverride) return;
    std::vector<std::string> created;
    if (!CreateFolderPath(value, created)) {
        vars.SetVariable(var::OVERRIDECACHE, "", "Failed Cache Override");
        refresh_->appliedOverride.clear();
    } else {
        const std::string withSlash = WithBackslash(value);
        vars.SetVariable(var::OVERRIDECACHE, withSlash, kOriginInjectOverride);
        Log("    <BootStrap>");
        bootstrap_.Run(vars, administrator_);
        Log("    </BootStrap>");
        refresh_->appliedOverride = withSlash;
    }
    // The folders made for the check go again, deepest first, when still empty.
    for (auto it = created.rbegin(); it != created.rend(); ++it) RemoveDirectoryA(it->c_str());
}

void TEngineRunHost::RefreshFromVariables(TScriptRun& run) {
    TRunHost::RefreshFromVariables(run);  // SILENT into the silent flag
    ScriptVariables& vars = run.Vars();
    localization_.Refresh(vars, *this);
    TVariableManager& store = vars.Store();
    Refresh& r = *refresh_;
    if (r.logged.Changed(store, var::LOGGED)) {
        // LOGGED holds the log path as ANSI text: only a path the script set
        // itself replaces the one from the command line, which may hold names
        // outside the code page.
        const std::string logged = vars.GetVariable(var::LOGGED);
        if (logged != win::Narrow(SetupLog().Path())) SetupLog().SetPath(win::Widen(logged));
    }
    if (r.overrideCache.Changed(store, var::OVERRIDECACHE)) ApplyCacheOverride(vars);

    // The texts change once a second: the clock is read every tenth of a second
    // (the local time may cost a call into the system), the texts rewritten when
    // the second moved on.
    const DWORD tick = GetTickCount();
    if (tick - r.clockTick >= 100) {
        r.clockTick = tick;
        SYSTEMTIME now;
        GetLocalTime(&now);
        if (now.wSecond != r.second || now.wMinute != r.minute) {
            r.second = now.wSecond;
            r.minute = now.wMinute;
            vars.SetVariable(var::DATE, DateText(now), "Initialization");
            vars.SetVariable(var::TIME, TimeText(now), "Initialization");
        }
    }

    // The engine cache moves with these variables, or with the registry and the
    // files an installation writes: read again when one of them changed, and at
    // least once a second.
    static const char* const kCacheInputs[] = {var::OVERRIDECACHE, var::PRODUCTCODE,
                                               var::REVISIONCODE, var::MSIFILE, var::ALLUSERS};
    bool cacheChanged = false;
    for (size_t i = 0; i < 5; ++i)
        cacheChanged = r.cacheInputs[i].Changed(store, kCacheInputs[i]) || cacheChanged;
    if (cacheChanged || tick - r.cacheTick >= 1000) {
        r.cacheTick = tick;
        bootstrap_.RefreshCacheVariables(vars);
    }

    // The script's progress goes out to the shared values while a dialog is up,
    // when it changed since it was published last.
    const bool progressChanged = r.progress.Changed(store, var::PROGRESS);
    r.progressPending =
        r.progressText.Changed(store, var::PROGRESSTEXT) || progressChanged || r.progressPending;
    if (r.progressPending && dialogs_.HostForm().DialogWindow()) {
        r.progressPending = false;
        RepublishProgress(vars);
    }

    const bool cancelled = r.cancelled.Changed(store, var::ZEPH_IsCancelled);
    if (r.abort.Changed(store, var::ABORT) || cancelled) {
        vars.SetVariable(var::ABORT,
                         BoolToText(TextToBool(vars.GetVariable(var::ZEPH_IsCancelled))),
                         "Cancel State");
        r.abort.Changed(store, var::ABORT);  // our own write
    }
}

void TEngineRunHost::RepublishProgress(ScriptVariables& vars) {
    Refresh& r = *refresh_;
    const std::string text = vars.GetVariable(var::PROGRESSTEXT);
    const std::string progress = vars.GetVariable(var::PROGRESS);
    const std::optional<int64_t> position = ParseInt64(progress);
    if (!position) throw ERunTime("'" + progress + "' is not a valid integer value");
    if (text == r.publishedText && *position == r.publishedPosition) return;
    r.publishedText = text;
    r.publishedPosition = *position;
    PublishProgress(vars, GetTickCount(), text, *position, 100, 0);
    // Waiting messages only: a script's progress loop is not held to the timers' pace.
    dialogs_.HostForm().PumpWaiting();
}

[[gnu::cold]] void TEngineRunHost::EndOfScript(TScriptRun& run) {
    // A script that ended (not a killed process): its changes stand.
    WriteAhead().Commit();
    if (!engineCacheRemoved_ && !singleInstanceTaken_)
        SaveInstanceDataAtEnd(run.Vars(), RegistrationInput(run), registered_);
    bootstrap_.ReleaseSingleInstance();
}

[[gnu::cold]] TRegistrationInput TEngineRunHost::RegistrationInput(TScriptRun& run) const {
    return {values_.engineFolder, values_.exeFile, values_.packagePath, run.ActionStates()};
}

[[gnu::cold]] void TEngineRunHost::AfterApplyChanges(TScriptRun& run, bool install,
                                                     bool uninstall) {
    ScriptVariables& vars = run.Vars();
    if (install || !uninstall) {
        Log("    <Registration>");
        RegisterMaintenance(image_, vars, RegistrationInput(run));
        registered_ = true;
        engineCacheRemoved_ = false;  // an upgrade: the old version went first
        Log("    </Registration>");
    } else {
        Log("    <Unregistration>");
        engineCacheRemoved_ = UnregisterMaintenance(image_, vars, RegistrationInput(run));
        Log("    </Unregistration>");
    }
}

[[gnu::cold]] void TEngineRunHost::RecoverUnfinishedRun(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    // A cache folder that someone else made or may write to is not used at all.
    const std::string cache = vars.GetVariable(var::ENGINECACHE);
    if (const std::string why = UntrustedReason(cache); !why.empty())
        return RefuseStoredFile(run, "Engine cache refused: \"" + cache + "\" " + why);
    const std::string path = WriteAheadRecordPath(cache, vars.GetVariable(var::PRODUCTCODE));
    const TRecordRead record = ReadWriteAheadRecord(path);
    if (record.check == TRecordCheck::Absent) {
        RemoveUnstartedWriteAheadRecord(path);
        if (RemoveLeftOverCache(vars, RegistrationInput(run))) {
            Log("    <Recovery>");
            Log("      An earlier uninstall of this product did not finish: its engine cache is removed");
            Log("    </Recovery>");
        }
        return;
    }
    if (record.check != TRecordCheck::Valid)
        return RefuseStoredFile(run, "Write-ahead record refused: \"" + path + "\" " + record.fault);
    Log("    <Recovery>");
    Log("      An earlier run of this product did not finish: its changes are rolled back");
    std::atomic<bool> terminate{false};
    TNativeContext context{vars, image_, *this, terminate, false, 0, {}};
    RunUndoAction(context, "ROLLBACK", record.steps);
    RemoveWriteAheadRecord(path, record.createdFolders);
    Log("    </Recovery>");
    // What the bootstrap found may have been the unfinished run's. It loads the
    // instance data again into empty lists: loaded twice, the installed
    // components and their sizes would be there twice, and saved so.
    ResetComponents();
    Log("    <BootStrap>");
    bootstrap_.Run(vars, administrator_);
    Log("    </BootStrap>");
}

[[gnu::cold]] void TEngineRunHost::ShowError(std::string_view text) {
    const std::string message(text);
    MessageBoxA(nullptr, message.c_str(), WizardTitle(vars_).c_str(), MB_OK | MB_ICONERROR);
}

void TEngineRunHost::PumpMessages() {
    dialogs_.HostForm().PumpWaiting();
}

uint32_t TEngineRunHost::TickCount() {
    return GetTickCount();
}

void TEngineRunHost::TerminateProcess(int exitCode) {
    ::TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace qv
