#include "PredefinedVariables.h"

#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

constexpr std::string_view kInitialization = "Initialization";
constexpr std::string_view kPreInitialization = "Pre-Initialization";

// Straight into the store: the progress state is the engine's own and no
// command-line value may hold it.
void SetProgressState(ScriptVariables& vars, uint32_t tick) {
    TVariableManager& store = vars.Store();
    const std::string ticks = std::to_string(tick);
    const std::pair<const char*, std::string> values[] = {
        {"ZEPH_thProgress", "0"},
        {"ZEPH_thMax", "100"},
        {"ZEPH_thMin", "0"},
        {"ZEPH_thProgressText", ""},
        {"ZEPH_thFinished", "FALSE"},
        {"ZEPH_thCancelled", "FALSE"},
        {"ZEPH_IsCancelled", "FALSE"},
        {"ZEPH_LastDelegateTick", ticks},
        {"ZEPH_LastActiveTick", ticks},
    };
    for (const auto& [name, value] : values) store.SetValue(name, value);
}

void SetIfUndefined(ScriptVariables& vars, std::string_view name, std::string_view value) {
    if (!vars.IsDefined(name)) SetPredefined(vars, name, value, kInitialization);
}

// The initialization table, from ZEPH_TIMEOUT to MSIFILE, in its order.
void SetInitializationTable(ScriptVariables& vars, const TRunFacts& f,
                            TInitializationSteps& steps) {
    const auto set = [&](std::string_view name, std::string_view value) {
        SetPredefined(vars, name, value, kInitialization);
    };
    set("ZEPH_TIMEOUT", "10");
    set("ZEPH_COMPRESS_INSTALLER_CACHE", "TRUE");
    set("ZEPH_DISABLE_ROLLBACK", "FALSE");
    set("ZEPH_DISABLE_VISTA_RESTART_MANAGER", "FALSE");
    SetIfUndefined(vars, "NATIVE_ENGINE", "FALSE");
    set("NATIVE_LOGGING", "");
    set("NATIVE_ROLLBACK", "TRUE");
    set("NATIVE_ERROR", "PROMPT");
    set("NATIVE_OVERWRITE", "PROMPT");
    set("NATIVE_OVERWRITE_OLDER", "FALSE");
    set("NATIVE_PROGRESS", "0");
    set("DELAYUNTIL_APPLYCHANGES", "FALSE");
    set("IISHOST", "localhost");
    SetIfUndefined(vars, "OVERRIDECACHE", "");
    set("ZEPHLOGO", "");
    set("SELECTED", "0");
    set("WINDOWHANDLE", "0");
    set("EXEFILE", f.exePath);
    set("EXEDIR", f.engineFolder);
    set("PROGRESSTEXT", "");
    set("PROGRESSMODE", "");
    set("CUSTOM_TASKBAR_PROGRESS_ENABLED", "FALSE");
    set("CUSTOM_TASKBAR_PROGRESS_PERCENT", "0");
    set("CUSTOM_TASKBAR_PROGRESS_MAX", "100");
    set("ABORT", "FALSE");
    set("PROGRESS", "0");
    set("LASTERROR", "");
    set("LICENSE", "FALSE");
    set("USERNAME", f.userName);
    set("USERCOMPANY", f.userCompany);
    set("COPYWEBLOCK", "");
    set("REBOOTCOMPUTER", "FALSE");
    set("RUNAPP", "TRUE");
    set("WIZARD", "NEXT");
    set("VERSION", f.version);
    set("SILENT", BoolToText(f.silent));
    set("LOGGED", f.logPath);
    set("CMDLINE", f.commandLineTail);
    set("REBOOTNOW", "OK");
    const std::string sfx = f.packageSfxPath.empty() ? "" : FolderOf(f.packageSfxPath);
    const std::string gpo = f.policyPath.empty() ? "" : FolderOf(f.policyPath);
    set("SFXPATH", sfx);
    set("SFXFILE", f.packageSfxPath.empty() ? "" : FileNameOf(f.packageSfxPath));
    set("GPOPATH", gpo);
    set("SETUPPATH", SetupPathText(gpo, sfx));
    set("COMPLETE", "TRUE");
    set("NEWLINE", "\r\n");
    set("MINIMUM", "FALSE");
    set("PERSONALIZED", "FALSE");
    set("MODIFY", "TRUE");
    set("GLASS", BoolToText(f.glass));
    set("REPAIR", "FALSE");
    set("REMOVE", "FALSE");
    set("ROOTDIR", f.engineFolder);
    set("TITLE", steps.Title());
    set("COMPANY", f.company);
    set("ADVERTISE", "FALSE");
    set("DATE", steps.DateText());
    set("TIME", steps.TimeText());
    set("TEMPDIR", f.tempFolder);
    set("ABORTONERROR", "TRUE");
    set("ABORTEDONERROR", "FALSE");
    set("SAVEDATA", "FALSE");
    set("SUPPORTDIR", f.supportFolder);
    set("MSIFILE", f.packagePath);
}

}  // namespace

void SetPredefined(ScriptVariables& vars, std::string_view name, std::string_view value,
                   std::string_view origin) {
    vars.SetVariable(name, value, origin);  // the store drops a lone self-reference
}

std::string FolderOf(std::string_view path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileNameOf(std::string_view path) {
    const size_t cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string SetupPathText(std::string_view gpoPath, std::string_view sfxPath) {
    if (!gpoPath.empty()) return "$GPOPATH$";
    if (!sfxPath.empty()) return "$SFXPATH$";
    return "$EXEDIR$";
}

bool InitializePredefinedVariables(ScriptVariables& vars, const TRunFacts& facts,
                                   TInitializationSteps& steps) {
    SetProgressState(vars, facts.tickCount);
    SetPredefined(vars, "TARGETDIR", "", kPreInitialization);
    SetPredefined(vars, "STARTMENU", steps.Title(), kPreInitialization);
    SetPredefined(vars, "ALLUSERS", BoolToText(facts.administrator), kPreInitialization);
    steps.Bootstrap(vars);
    if (steps.SingleInstanceTaken()) return false;
    SetInitializationTable(vars, facts, steps);
    steps.AfterInitialization(vars);
    SetPredefined(vars, "LANGUAGE", "", kInitialization);
    SetPredefined(vars, "LANGUAGE", steps.ChooseLanguage(vars), kInitialization);
    vars.InjectOverrides();
    return true;
}

}  // namespace qv
