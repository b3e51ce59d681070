#include "NativeRecord.h"

#include "CommandTable.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

bool IsTrueVariable(const ScriptVariables& vars, std::string_view name) {
    return SameTextAscii(vars.GetVariable(name), "TRUE");
}

// A localizable parameter: its translation while a setup language is active.
std::string LocalizedRaw(TScriptRun& run, size_t k, int localizable) {
    std::string text = run.Param(k);
    if (run.Vars().LanguageActive())
        text = run.Host().TranslateParameter(text, run.Param(0), localizable);
    return text;
}

std::string Bool(TScriptRun& run, size_t k) {
    return BoolToText(run.Flag(k));
}

std::string BeforeBar(std::string_view text) {
    return std::string(text.substr(0, text.find('|')));
}

// Attribute texts write "[NAME]" for "$NAME$".
std::string BracketsExpanded(TScriptRun& run, size_t k) {
    std::string text = run.Param(k);
    for (char& c : text)
        if (c == '[' || c == ']') c = '$';
    return run.Vars().ExpandText(text);
}

std::string Header(TScriptRun& run) {
    return GetCommandHeader(run.Image(), run.Current(), true, false);
}

std::string RegistryRoot(TScriptRun& run) {
    const std::string& root = run.Param(2);
    if (root == "4") return TextToBool(run.Vars().GetVariable("ALLUSERS")) ? "2" : "1";
    return root;
}

std::string RegistryType(TScriptRun& run) {
    if (run.Flag(6)) return "STRING";
    if (run.Flag(7)) return "INTEGER";
    return run.Param(7);
}

std::string ServiceOperation(TScriptRun& run) {
    int64_t op = run.Integer(3) % 3;
    if (op < 0) op += 3;
    return std::to_string(op);
}

std::string SubfoldersFlag(std::string_view text) {
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos || bar + 1 == text.size()) return "FALSE";
    return std::string(text.substr(bar + 1));
}

}  // namespace

bool NativeMode(const ScriptVariables& vars) {
    return IsTrueVariable(vars, "NATIVE_ENGINE");
}

bool DelayedMode(const ScriptVariables& vars) {
    return NativeMode(vars) && IsTrueVariable(vars, "DELAYUNTIL_APPLYCHANGES");
}

bool RollbackWanted(const ScriptVariables& vars) {
    return !SameTextAscii(vars.GetVariable("NATIVE_ROLLBACK"), "FALSE");
}

std::vector<std::string> BuildActionRecord(TScriptRun& run) {
    const std::string& name = run.CurrentName();
    auto exp = [&](size_t k) { return run.Expanded(k); };
    auto path = [&](size_t k) { return run.AsPath(k); };
    auto raw = [&](size_t k) { return run.Param(k); };
    auto bool_ = [&](size_t k) { return Bool(run, k); };
    auto loc = [&](size_t k, int n) { return run.Vars().ExpandText(LocalizedRaw(run, k, n)); };
    auto locPath = [&](size_t k, int n) { return run.Vars().ExpandPath(loc(k, n)); };

    if (name == "Write Registry")
        return {run.Param(1) == "10" ? "TRUE" : "FALSE",
                RegistryRoot(run),
                exp(3),
                exp(4),
                exp(5),
                RegistryType(run)};
    if (name == "Install Files")
        return {Header(run), path(3),  bool_(4),  bool_(5),  bool_(6),
                bool_(7),    bool_(9), bool_(10), bool_(11), bool_(12)};
    if (name == "Install Assembly") return {Header(run), path(3), bool_(2)};
    if (name == "Install Service")
        return {Header(run),
                LocalizedRaw(run, 4, 1),
                LocalizedRaw(run, 5, 2),
                LocalizedRaw(run, 6, 3),
                LocalizedRaw(run, 9, 4),
                LocalizedRaw(run, 10, 5),
                path(2),
                raw(7) == "0" ? "0" : "1",
                bool_(8),
                raw(11) == "0"   ? "0"
                : raw(11) == "1" ? "1"
                                 : "2",
                raw(12) == "0"   ? "0"
                : raw(12) == "1" ? "1"
                                 : "2",
                exp(13),
                exp(14),
                exp(15)};
    if (name == "Install ODBC Driver")
        return {Header(run), exp(1), path(4), BracketsExpanded(run, 6)};
    if (name == "Control Service") return {loc(1, 1), path(2), ServiceOperation(run), bool_(4)};
    if (name == "Create Folder") return {path(1)};
    if (name == "Delete Files") return {path(1), exp(2)};
    if (name == "Set Environment")
        return {exp(1), exp(2),   raw(3) == "1" ? "1" : raw(3) == "2" ? "2" : "0",
                raw(4), bool_(5), bool_(6)};
    if (name == "Edit INI File")
        return {run.Vars().ExpandPath(run.Expanded(1) + run.Expanded(2)), exp(4), exp(5), exp(6),
                exp(3)};
    if (name == "Create ODBC DSN") return {exp(1), exp(2), bool_(3), BracketsExpanded(run, 4)};
    if (name == "Copy/Move Local Files")
        return {path(1), exp(2), path(3), bool_(5), SubfoldersFlag(raw(6)), path(4)};
    if (name == "Create Shortcut")
        return {loc(2, 1),
                loc(4, 2),
                path(3),
                path(1),
                path(5),
                path(6),
                run.Vars().ExpandPath(run.Vars().ExpandText(BeforeBar(raw(7)))),
                BeforeBar(raw(8)),
                BeforeBar(raw(9))};
    if (name == "Create File Type")
        return {locPath(1, 1), path(2), locPath(3, 2), path(4), path(5), raw(6), raw(7)};
    return {};  // "Advertised Shortcut" and the installer-only commands
}

uint64_t QueuedActionWeight(std::string_view action) {
    static const std::pair<std::string_view, uint64_t> kWeights[] = {
        {"Write Registry", 512},    {"Control Service", 2097152}, {"Create Shortcut", 10240},
        {"Create File Type", 5120}, {"Create Folder", 1024},      {"Delete Files", 102400},
        {"Set Environment", 1024},  {"Edit INI File", 10240},     {"Create ODBC DSN", 5120},
    };
    for (const auto& [name, weight] : kWeights)
        if (name == action) return weight;
    return 0;
}

uint64_t ImmediateActionWeight(std::string_view action) {
    if (action == "Control Service") return 0;
    if (action == "Copy/Move Local Files") return 1048576;
    return QueuedActionWeight(action);
}

void TSpoolQueue::Append(std::string_view action, size_t line, std::string_view record,
                         std::string_view bitness, uint64_t actionWeight) {
    entries.emplace_back(action);
    entries.push_back(std::to_string(line));
    entries.emplace_back(record);
    entries.emplace_back(bitness);
    weight += actionWeight;
}

TSpoolQueue::Entry TSpoolQueue::At(size_t k) const {
    const std::string* e = &entries[k * 4];
    return {e[0], static_cast<size_t>(std::stoull(e[1])), e[2], e[3]};
}

TSpoolQueue& SpoolQueue() {
    static TSpoolQueue queue;
    return queue;
}

std::vector<TManifestFile> FindFileGroup(const std::vector<std::string>& manifest,
                                         std::string_view header) {
    std::vector<TManifestFile> files;
    bool inGroup = false;
    for (size_t k = 0; k + 1 < manifest.size(); k += 2) {
        if (manifest[k + 1] == "NEWHEADER") {
            if (inGroup) break;
            inGroup = manifest[k] == header;
        } else if (inGroup) {
            files.push_back({manifest[k], manifest[k + 1]});
        }
    }
    return files;
}

bool IsContainedRelativePath(std::string_view path, bool allowEmpty) {
    if (path.empty()) return allowEmpty;
    if (path.front() == '\\' || path.front() == '/') return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find_first_of("\\/", start);
        const std::string_view part = path.substr(start, end - start);
        const bool last = end == std::string_view::npos;
        // A trailing backslash ends a folder name; any other empty part is a fault.
        if (part.empty() && !last) return false;
        if (part == "." || part == "..") return false;
        if (last) return true;
        start = end + 1;
    }
}

namespace {

// Installer properties by command: property n carries parameter m.
struct TPropertyRow {
    const char* command;
    std::vector<int> parameters;  // index n-1 holds m
};

const std::vector<TPropertyRow>& PropertyRows() {
    static const std::vector<TPropertyRow> rows = {
        {"Write Registry", {3, 4, 5}},
        {"Install Files", {3}},
        {"Install Assembly", {3}},
        {"Install Service", {2}},
        {"Install ODBC Driver", {4}},
        {"Control Service", {1, 2}},
        {"Create Folder", {1}},
        {"Delete Files", {1}},
        {"Set Environment", {2}},
        {"Edit INI File", {1, 4, 5, 6}},
        {"Create ODBC DSN", {}},
        {"Copy/Move Local Files", {1, 3}},
        {"Create Shortcut", {3, 1, 5, 6}},
        {"Advertised Shortcut", {3, 1, 5, 6}},
        {"Create File Type", {1, 2, 3, 4, 5}},
        {"Advertised File Type", {1, 2, 3, 4, 5}},
    };
    return rows;
}

std::string LogText(std::string_view text) {
    return ReplaceAllTextAscii(text, "\r\n", "$NEWLINE$");
}

}  // namespace

TInstallerRecord BuildInstallerRecord(TScriptRun& run) {
    TInstallerRecord record;
    record.header = GetCommandHeader(run.Image(), run.Current(), false, false);
    record.properties.emplace_back("A" + record.header, "TRUE");
    const bool registry = run.CurrentName() == "Write Registry";
    for (const auto& row : PropertyRows()) {
        if (run.CurrentName() != row.command) continue;
        for (size_t n = 0; n < row.parameters.size(); ++n) {
            const size_t m = static_cast<size_t>(row.parameters[n]);
            if (registry && run.Param(m).find('$') == std::string::npos) continue;
            record.properties.emplace_back("P" + record.header + "_" + std::to_string(n + 1),
                                           run.AsPath(m));
        }
    }
    return record;
}

void TInstallerState::Record(size_t line, size_t lineCount, const TInstallerRecord& record) {
    if (enabled.size() < lineCount) enabled.resize(lineCount);
    if (line < enabled.size()) enabled[line] = "TRUE";
    for (const auto& [name, value] : record.properties) {
        bool replaced = false;
        for (auto& p : properties)
            if (SameTextAscii(p.first, name)) {
                p.second = value;
                replaced = true;
            }
        if (!replaced) properties.emplace_back(name, value);
        propertyLog.push_back(LogText(name));
        propertyLog.push_back(LogText(value));
    }
}

std::string TInstallerState::Property(std::string_view name) const {
    for (const auto& p : properties)
        if (SameTextAscii(p.first, name)) return p.second;
    return std::string();
}

TInstallerState& InstallerState() {
    static TInstallerState state;
    return state;
}

}  // namespace qv
