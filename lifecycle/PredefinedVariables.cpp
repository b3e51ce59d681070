/*
 * Sets the engine's predefined script variables at start-up in one fixed order, driven by
 * InitializePredefinedVariables. The progress state goes straight into the variable store. Every
 * other value goes through SetPredefined with an origin label, either "Pre-Initialization" or
 * "Initialization". Between those stages the TInitializationSteps object runs its bootstrap and
 * the single-instance check, which can end the run early. It also supplies the title, date, time
 * and language. The command line's overrides are injected last, once every predefined value is in
 * place.
 */
#include "PredefinedVariables.h"

#include "ExternalNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

// Origin labels passed to SetVariable. They mark the few values set before Bootstrap apart from
// the table's values.
constexpr std::string_view kInitialization = "Initialization";
constexpr std::string_view kPreInitialization = "Pre-Initialization";

// Straight into the store: the progress state is the engine's own and no
// command-line value may hold it.
void SetProgressState(ScriptVariables& vars, uint32_t tick) {
    TVariableManager& store = vars.Store();
    // The same tick text fills both tick variables, so both start at the run's tick count.
    const std::string ticks = std::to_string(tick);
    const std::pair<const char*, std::string> values[] = {
        {var::ZEPH_thProgress, "0"},
        {var::ZEPH_thMax, "100"},
        {var::ZEPH_thMin, "0"},
        {var::ZEPH_thProgressText, ""},
        {var::ZEPH_thFinished, "FALSE"},
        {var::ZEPH_thCancelled, "FALSE"},
        {var::ZEPH_IsCancelled, "FALSE"},
        {var::ZEPH_LastDelegateTick, ticks},
        {var::ZEPH_LastActiveTick, ticks},
    };
    // SetValue on the store carries no origin, unlike every SetPredefined call in this file.
    for (const auto& [name, value] : values) store.SetValue(name, value);
}

void SetIfUndefined(ScriptVariables& vars, std::string_view name, std::string_view value) {
    // A variable that is already defined keeps its value; only an undefined one gets the default.
    if (!vars.IsDefined(name)) SetPredefined(vars, name, value, kInitialization);
}

// The initialization table, from ZEPH_TIMEOUT to MSIFILE, in its order.
void SetInitializationTable(ScriptVariables& vars, const TRunFacts& f,
                            TInitializationSteps& steps) {
    // Tags each table entry "Initialization" so the entries below stay one line each.
    const auto set = [&](std::string_view name, std::string_view value) {
        SetPredefined(vars, name, value, kInitialization);
    };
    set(var::ZEPH_TIMEOUT, "10");
    set(var::ZEPH_COMPRESS_INSTALLER_CACHE, "TRUE");
    set(var::ZEPH_DISABLE_ROLLBACK, "FALSE");
    set(var::ZEPH_DISABLE_VISTA_RESTART_MANAGER, "FALSE");
    // Unlike its neighbours, NATIVE_ENGINE keeps any value defined before the table runs.
    SetIfUndefined(vars, var::NATIVE_ENGINE, "FALSE");
    set(var::NATIVE_LOGGING, "");
    set(var::NATIVE_ROLLBACK, "TRUE");
    // A silent run cannot ask: a change that fails stops it (rolled back, 1603)
    // instead of being skipped into a run that reports success.
    set(var::NATIVE_ERROR, f.silent ? "ABORT" : "PROMPT");
    set(var::NATIVE_OVERWRITE, "PROMPT");
    set(var::NATIVE_OVERWRITE_OLDER, "FALSE");
    set(var::NATIVE_PROGRESS, "0");
    set(var::DELAYUNTIL_APPLYCHANGES, "FALSE");
    set(var::IISHOST, "localhost");
    // OVERRIDECACHE also keeps an earlier value. The engine cache's location is derived from it.
    SetIfUndefined(vars, var::OVERRIDECACHE, "");
    set(var::ZEPHLOGO, "");
    set(var::SELECTED, "0");
    set(var::WINDOWHANDLE, "0");
    set(var::EXEFILE, f.exePath);
    set(var::EXEDIR, f.engineFolder);
    set(var::PROGRESSTEXT, "");
    set(var::PROGRESSMODE, "");
    set(var::CUSTOM_TASKBAR_PROGRESS_ENABLED, "FALSE");
    set(var::CUSTOM_TASKBAR_PROGRESS_PERCENT, "0");
    set(var::CUSTOM_TASKBAR_PROGRESS_MAX, "100");
    set(var::ABORT, "FALSE");
    set(var::PROGRESS, "0");
    set(var::LASTERROR, "");
    set(var::LICENSE, "FALSE");
    set(var::USERNAME, f.userName);
    set(var::USERCOMPANY, f.userCompany);
    set(var::COPYWEBLOCK, "");
    set(var::REBOOTCOMPUTER, "FALSE");
    set(var::RUNAPP, "TRUE");
    set(var::WIZARD, "NEXT");
    set(var::VERSION, f.version);
    set(var::SILENT, BoolToText(f.silent));
    set(var::LOGGED, f.logPath);
    set(var::CMDLINE, f.commandLineTail);
    set(var::REBOOTNOW, "OK");
    // Both folders are computed once because SFXPATH, GPOPATH and SETUPPATH all use them. For
    // example, policyPath "C:\pol\a.msi" gives gpo "C:\pol\", and SETUPPATH then becomes
    // "$GPOPATH$".
    const std::string sfx = f.packageSfxPath.empty() ? "" : FolderOf(f.packageSfxPath);
    const std::string gpo = f.policyPath.empty() ? "" : FolderOf(f.policyPath);
    set(var::SFXPATH, sfx);
    set(var::SFXFILE, f.packageSfxPath.empty() ? "" : FileNameOf(f.packageSfxPath));
    set(var::GPOPATH, gpo);
    set(var::SETUPPATH, SetupPathText(gpo, sfx));
    set(var::COMPLETE, "TRUE");
    set(var::NEWLINE, "\r\n");
    set(var::MINIMUM, "FALSE");
    set(var::PERSONALIZED, "FALSE");
    set(var::MODIFY, "TRUE");
    set(var::GLASS, BoolToText(f.glass));
    set(var::REPAIR, "FALSE");
    set(var::REMOVE, "FALSE");
    set(var::ROOTDIR, f.engineFolder);
    set(var::TITLE, steps.Title());
    set(var::COMPANY, f.company);
    set(var::ADVERTISE, "FALSE");
    set(var::DATE, steps.DateText());
    set(var::TIME, steps.TimeText());
    set(var::TEMPDIR, f.tempFolder);
    set(var::ABORTONERROR, "TRUE");
    set(var::ABORTEDONERROR, "FALSE");
    set(var::SAVEDATA, "FALSE");
    set(var::SUPPORTDIR, f.supportFolder);
    set(var::MSIFILE, f.packagePath);
}

}  // namespace

void SetPredefined(ScriptVariables& vars, std::string_view name, std::string_view value,
                   std::string_view origin) {
    // The origin is passed through unchanged, so callers decide the label.
    vars.SetVariable(name, value, origin);  // the store drops a lone self-reference
}

std::string FolderOf(std::string_view path) {
    // Colon counts as a separator, so a drive-relative "C:x" splits after "C:".
    const size_t cut = path.find_last_of("\\/:");
    // cut + 1 keeps the separator: "C:\a\b.exe" gives "C:\a\". A path with no separator gives an
    // empty folder.
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileNameOf(std::string_view path) {
    const size_t cut = path.find_last_of("\\/:");
    // "C:\a\b.exe" gives "b.exe"; a path with no separator is returned whole.
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string SetupPathText(std::string_view gpoPath, std::string_view sfxPath) {
    // Returns a variable reference, not a path. With gpo empty and sfx "D:\p\", the result is
    // "$SFXPATH$"; with both empty, it is "$EXEDIR$".
    if (!gpoPath.empty()) return "$GPOPATH$";
    if (!sfxPath.empty()) return "$SFXPATH$";
    return "$EXEDIR$";
}

bool InitializePredefinedVariables(ScriptVariables& vars, const TRunFacts& facts,
                                   TInitializationSteps& steps) {
    // Progress state comes first, before any step can read or report progress.
    SetProgressState(vars, facts.tickCount);
    SetPredefined(vars, var::TARGETDIR, "", kPreInitialization);
    // Title() is read here before Bootstrap has run, and read again by the table afterwards.
    SetPredefined(vars, var::STARTMENU, steps.Title(), kPreInitialization);
    // An administrator run starts with ALLUSERS as BoolToText(true).
    SetPredefined(vars, var::ALLUSERS, BoolToText(facts.administrator), kPreInitialization);
    steps.Bootstrap(vars);
    steps.MainBlockStarts();
    // Returning false here leaves the table, the language and the overrides unset.
    if (steps.SingleInstanceTaken()) return false;
    SetInitializationTable(vars, facts, steps);
    steps.AfterInitialization(vars);
    // Clears any earlier LANGUAGE value before ChooseLanguage reads the variables.
    SetPredefined(vars, var::LANGUAGE, "", kInitialization);
    SetPredefined(vars, var::LANGUAGE, steps.ChooseLanguage(vars), kInitialization);
    // Runs last, after every predefined value has been assigned.
    vars.InjectOverrides();
    return true;
}

}  // namespace qv
