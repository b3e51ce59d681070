/*
 * Defines the fixed rows of every script command and the lookups the rest of the engine runs over
 * them. Each row gives a name, the "|"-separated parameter names, a flow kind, flag bits, the
 * block check and three parameter masks built with P(). For example, "Evaluate Expression" has
 * required and declared both P(2) = 4, so its result parameter must be non-empty and is a variable
 * the command sets. A second table maps command names to their localizable parameters. FindCommand
 * indexes the rows by name on first use, Commands hands them out in order, and Localizable scans
 * the second table.
 */
#include "CommandTable.h"

#include <unordered_map>

namespace qv {

namespace {

using F = TFlowKind;
using C = TCheck;

constexpr uint8_t I = kInterpreted, R = kRuns, A = kRecordsAction, H = kNeedsHeader;
// Shared by If, Else If, While and Until, in the order EvaluateCondition takes its arguments:
// variable, comparison code, value, negate. All four rows use TCheck::Condition, and
// kConditionTexts marks parameters 1 and 3 of this layout as localizable.
constexpr const char* kCondition = "variable|comparison|value|negate";
// Nine parameters shared by Create Shortcut and Advertised Shortcut, so both rows report the same
// ParameterCount and ParameterNames; only Create Shortcut has a localizable row, marking name and
// description (P(2) | P(4)).
constexpr const char* kShortcut =
    "target|name|folder|description|arguments|work folder|icon file|icon index|show";
// Seven parameters shared by Create File Type and Advertised File Type; only the first has a
// localizable row (name and description, P(1) | P(3)), so Localizable() returns 0 for the
// advertised one.
constexpr const char* kFileType = "name|program|description|icon file|icon index|extensions|verbs";

// {name, parameter names, flow, flags, check, required, must exist, declared}.
// The parameter count is the highest parameter the engine reads; names marked
// "unused" are the authoring tool's own and keep the layout of the block.
const TCommandInfo kCommands[] = {
    // No-ops. "Comment" and "Code Folding Region" carry their text for the reader
    // of the image only; the authoring tool also leaves the last two in images.
    {"Comment", "text", F::Comment, I | R},
    {"Ignore", "", F::Ignore, I | R},
    {"Code Folding Region", "title"},
    {"Compiler Variable End", ""},

    // Control flow.
    {"Label", "label", F::Label, I | R},
    {"GoTo Label", "label", F::GoToLabel, I | R, C::GoToLabel},
    {"If", kCondition, F::If, I | R, C::Condition},
    {"Else If", kCondition, F::ElseIf, I | R, C::Condition},
    {"Else", "", F::Else, I | R},
    {"End", "", F::End, I | R},
    {"While", kCondition, F::While, I | R, C::Condition},
    {"Wend", "", F::Wend, I | R},
    {"Repeat", "", F::Repeat, I | R},
    {"Until", kCondition, F::Until, I | R, C::Condition},
    {"Break", "", F::Break, I | R},
    {"Continue", "", F::Continue, I | R},
    {"Wizard Loop", "", F::WizardLoop, I | R},

    // Expressions and arithmetic.
    {"Evaluate Expression", "expression|result", F::Other, I | R, C::Expression, P(2), 0, P(2)},
    {"Mathematics", "a|b|operation|result", F::Other, I | R, C::Mathematics, 0, 0, P(4)},

    // Data and string commands.
    {"Set Variable", "variable|value", F::Other, I | R, C::SetVariable, 0, 0, P(1)},
    {"Parse String", "source|delimiter|left|right|mode|trim|ignore case", F::Other, I | R,
     C::ParseString, 0, 0, P(3) | P(4)},
    {"Replace String", "variable|find|replacement|ignore case|replace all", F::Other, I | R,
     C::Masks, 0, P(1)},
    {"Convert Case", "variable|upper case", F::Other, I | R, C::Masks, 0, P(1)},
    {"Convert Path", "variable|short form", F::Other, I | R, C::Masks, 0, P(1)},
    {"Extract Path", "variable|part", F::Other, I | R, C::Masks, 0, P(1)},
    {"Get Environment", "name|result", F::Other, I | R, C::Masks, P(2), 0, P(2)},
    {"Read from Text File", "file|line result|end result", F::Other, I | R, C::Masks, P(2), 0,
     P(2) | P(3)},
    {"Write to Text File", "file|text|insert first", F::Other, I | R},
    {"Get INI File Settings", "result|file|section|key", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Get XML File Settings", "result|file|element path|attribute", F::Other, I | R, C::Masks, P(1),
     0, P(1)},
    {"Read Registry", "result|root|key|value name", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Check Registry", "result|root|key|value name", F::Other, I | R, C::Masks, P(1), 0, P(1)},

    // File and system queries.
    {"Get Temporary File", "result", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Does File/Folder Exist", "result|path|is file", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Check Disk Space", "result|path|free space", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Get File Version", "file|result", F::Other, I | R, C::Masks, P(2), 0, P(2)},
    {"Check File Version", "result|file|against file|other file|version", F::Other, I | R, C::Masks,
     P(1), 0, P(1)},
    {"Find All Files", "pattern|subfolders|folder names|result", F::Other, I | R, C::Masks, P(4), 0,
     P(4)},
    {"Delete Files Recursive", "pattern", F::Other, I | R},
    {"Get OS or SP Level", "result|system name", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Get System Settings", "result|setting", F::Other, I | R, C::Masks, P(1), 0, P(1)},

    // XML editing.
    {"Edit XML File",
     "file|encoding|format|element path|text|attributes|operation|all matches|keep blanks|backup",
     F::Other, I | R},

    // Lifecycle.
    {"Get Folder Location", "result|folder|flag", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Terminate Install", "", F::Other, I | R},
    {"Terminate with Exit Code", "exit code", F::Other, I | R},
    {"Reboot Computer", "", F::Other, I | R},
    {"Reboot and Resume", "", F::Other, I | R},
    {"Reboot and Login", "", F::Other, I | R},
    {"Localization Variable", "variable|text", F::Other, I | R, C::Masks, P(1), 0, P(1)},
    {"Run Light Mode Setup", "image file|result|arguments|wait", F::Other, I | R, C::Masks, 0, 0,
     P(2)},

    // Wizard user interface. Parameter 5 of "Display Dialog" is not read, but 6 is.
    {"Display Dialog", "dialog|result|wait|skip variable|unused|skip value", F::DisplayDialog,
     I | R, C::DisplayDialog, 0, 0, P(2)},
    {"Hide Dialog", "", F::Other, I | R},
    {"MessageBox", "caption|text|icon|buttons|result", F::Other, I | R, C::Masks, 0, 0, P(5)},
    {"MessageBalloon", "title|text|icon|seconds", F::Other, I | R},
    {"System Tray", "minimize|show icon|restore|remove icon", F::Other, I | R},

    // Components and feature selection.
    {"Define Component", "name|selected|description", F::Other, I | R},
    {"Delete Component", "name", F::Other, I | R},
    {"Set Component State", "name|selected", F::Other, I | R},
    {"Set Component Space", "name|size", F::Other, I | R},
    {"Set Component Choice", "name|changeable", F::Other, I | R},
    {"Set Component Visibility", "name|visible", F::Other, I | R},
    {"Get Component State", "name|result", F::Other, I | R, C::Masks, P(2), 0, P(2)},
    {"Get Component Space", "name|result", F::Other, I | R, C::Masks, P(2), 0, P(2)},
    {"Save Feature Selections", "file", F::Other, I | R},
    {"Load Feature Selections", "file", F::Other, I | R},

    // Change commands. "Delete Files" reads its two delete modes only in the block check.
    {"Write Registry", "permanent|root|key|value name|data|string|type", F::Other, I | R | A},
    {"Delete Registry", "root|key|value name|delete key", F::Other, I | R},
    {"Create Folder", "folder", F::Other, I | R | A},
    {"Create Shortcut", kShortcut, F::Other, I | R | A},
    // The engine reads no parameter of the two advertised commands itself (their rows
    // in the installer package do the work); they keep the layout of their plain twins.
    {"Advertised Shortcut", kShortcut, F::Other, I | R | A},
    {"Copy/Move Local Files", "source|mask|destination|new name|copy|subfolders", F::Other,
     I | R | A},
    {"Delete Files", "folder|mask|delete mode 1|delete mode 2", F::Other, I | R | A,
     C::DeleteFiles},
    {"Edit INI File", "folder|file name|operation|section|key|value", F::Other, I | R | A},
    {"Set Environment", "name|value|operation|combination|undo|system", F::Other, I | R | A},
    {"Install Files",
     "unused|unused|target|read-only|hidden|system|stop on failure|unused|self-register|shared|"
     "permanent|only if absent",
     F::Other, I | R | A | H, C::InstallFiles},
    {"Install Assembly", "unused|global cache|target", F::Other, I | R | A | H},
    {"Install Service",
     "unused|target|unused|service|display name|description|process type|interactive|unused|"
     "dependencies|start|error control|account|password|arguments",
     F::Other, I | R | A | H},
    {"Control Service", "service|arguments|operation|wait", F::Other, I | R | A},
    {"Install ODBC Driver", "driver|unused|unused|target|unused|attributes", F::Other,
     I | R | A | H},
    {"Create ODBC DSN", "name|driver|system|attributes", F::Other, I | R | A},
    {"Create File Type", kFileType, F::Other, I | R | A},
    {"Advertised File Type", kFileType, F::Other, I | R | A},
    {"Register Library", "file|register|result", F::Other, I | R, C::Masks, 0, 0, P(3)},
    {"Set 64 Bit Mode", "win32|ia64|x64", F::Other, I | R},

    // Windows Installer.
    {"Apply Changes", "progress dialog|result|install|uninstall", F::Other, I | R, C::Masks, 0, 0,
     P(2)},
    {"Apply Patch", "result", F::Other, I, C::Masks, 0, 0, P(1)},
    {"Transform Instance", "", F::Other, I},
    {"Is MSI Setup Installed", "product code|result", F::Other, I, C::Masks, P(2), 0, P(2)},

    // Media. Parameter 3 of "Web Media Block" is not read by the engine.
    {"Extract 7Zip Archive", "archive|target|result|password|flag a|flag b", F::Other, I, C::Masks,
     0, 0, P(3)},
    {"Web Media Block", "block|urls|flag", F::Other, I, C::WebMediaBlock},

    // Accounts, groups, shares and access control.
    {"Create User",
     "user|full name|description|password|cannot change|never expires|disabled|computer|groups",
     F::Other, I},
    {"Delete User", "user|computer", F::Other, I},
    {"Create Group", "group|description|computer", F::Other, I},
    {"Delete Group", "group|computer", F::Other, I},
    {"Create Share", "folder/computer|share|description", F::Other, I},
    {"Delete Share", "share/computer", F::Other, I},
    {"Set Access Control",
     "object|everyone|current user|authenticated|named account|account|read execute|full "
     "control|set permissions|deny everyone|allow everyone|file|share|registry key|service|printer",
     F::Other, I},

    // Programs, processes, services and tasks.
    {"Run Program", "program|hidden|arguments|wait|result", F::Other, I | R, C::Masks, 0, 0, P(5)},
    {"Run Program As",
     "program|work folder|arguments|window state|user|password|domain|result|wait|environment",
     F::Other, I | R, C::Masks, 0, 0, P(8)},
    {"Terminate Program", "window title|window class", F::Other, I | R},
    {"Check Process", "program|result", F::Other, I | R, C::Masks, P(2), 0, P(2)},
    {"Terminate Process", "program|result", F::Other, I | R, C::Masks, 0, 0, P(2)},
    {"Check Service", "service|computer|result", F::Other, I | R, C::Masks, P(3), 0, P(3)},
    {"Schedule Task",
     "task|computer|at start|at log-on|at time|day|time|when online|interactive/logged "
     "on|program|work folder|arguments|account|password",
     F::Other, I | R},
    {"Delete Scheduled Task", "task|computer", F::Other, I | R},

    // IIS. Parameter 2 of the two property commands is not read.
    {"Create IIS Site",
     "name|index|ip address|host header|tcp port|ssl port|time-out|keep-alive|logging|asp|"
     "executables|unlimited|iis7 flag|max connections|server size",
     F::Other, I},
    {"Delete IIS Site", "index", F::Other, I},
    {"Control IIS Site", "index|operation", F::Other, I},
    {"Create Virtual Folder",
     "folder|path|read source|read|write|browsing|log visits|index|protection/pool|"
     "execute/version|default doc on|default docs|footer|anonymous|windows auth|basic auth|mime "
     "map|site index",
     F::Other, I},
    {"Delete Virtual Folder", "index|folder", F::Other, I},
    {"Get IIS Property", "site level|unused|index/extended|folder|property|result", F::Other, I,
     C::Masks, P(1), 0, P(1)},
    {"Set IIS Property", "site level|unused|index/extended|folder|property|value", F::Other, I},
    {"Get IIS Site List", "result", F::Other, I, C::Masks, P(1), 0, P(1)},
    {"Get IIS Site Index", "name|result", F::Other, I, C::Masks, P(2), 0, P(2)},
    {"IIS Anonymous User", "result", F::Other, I, C::Masks, P(1), 0, P(1)},

    // Shell integration and system features.
    {"Create Media Center", "program|context|image url|application id|title", F::Other, I},
    {"Delete Media Center", "application id", F::Other, I},
    {"Create Games Explorer", "definition file|install folder", F::Other, I},
    {"Delete Games Explorer", "definition file", F::Other, I},
    {"System Restore", "begin|unused|result|description|type|sequence|remove", F::Other, I,
     C::SystemRestore, 0, 0, P(3)},

    // .NET assembly tools.
    {"Generate Native Images", "assembly/install", F::Other, I},
    {"Run .NET Installer Class", "assembly|install", F::Other, I},
    {"Register Assembly", "assembly/register/code base", F::Other, I},
    {"Remove Assemblies", "", F::Other, I},
};

// The localizable parameters, by command: every handler translates them with
// the same ordinals, and the authoring tool writes their translation entries.
struct TLocalizableRow {
    // Compared byte for byte with TCommandInfo::name by Localizable, so a row only has effect when
    // spelled exactly as the command's row in kCommands.
    const char* name;
    // A mask in P() form, bit k for parameter k: MessageBox's P(1) | P(2) = 6 marks its caption
    // and text.
    uint16_t parameters;
};
// P(1) | P(3) = 2 | 8 = 10: the variable and the value of a condition, not its comparison code or
// negate flag. Ordinals count only marked parameters, so EvaluateCondition translates parameter 1
// as ordinal 1 and parameter 3 as ordinal 2; Set Variable, marked P(2), passes ordinal 1 for its
// parameter 2.
constexpr uint16_t kConditionTexts = P(1) | P(3);
// Kept apart from kCommands and found by name; a command with no row here, such as "Advertised
// Shortcut", gets an empty mask. Masks follow the command's own parameter layout, e.g. "Create
// Virtual Folder" marks folder, default docs and footer (1, 12, 13).
const TLocalizableRow kLocalizable[] = {
    {"If", kConditionTexts},
    {"Else If", kConditionTexts},
    {"While", kConditionTexts},
    {"Until", kConditionTexts},
    {"Set Variable", P(2)},
    {"MessageBox", P(1) | P(2)},
    {"MessageBalloon", P(1) | P(2)},
    {"Define Component", P(1) | P(3)},
    {"Delete Component", P(1)},
    {"Set Component State", P(1)},
    {"Set Component Space", P(1)},
    {"Set Component Choice", P(1)},
    {"Set Component Visibility", P(1)},
    {"Get Component State", P(1)},
    {"Get Component Space", P(1)},
    {"Create Shortcut", P(2) | P(4)},
    {"Install Service", P(4) | P(5) | P(6) | P(9) | P(10)},
    {"Control Service", P(1)},
    {"Create File Type", P(1) | P(3)},
    {"Create User", P(2) | P(3) | P(9)},
    {"Create Group", P(2)},
    {"Create Share", P(2) | P(3)},
    {"Delete Share", P(1)},
    {"Set Access Control", P(1) | P(6)},
    {"Schedule Task", P(1)},
    {"Delete Scheduled Task", P(1)},
    {"Create IIS Site", P(1)},
    {"Create Virtual Folder", P(1) | P(12) | P(13)},
    {"Get IIS Site Index", P(1)},
    {"Create Media Center", P(5)},
    {"System Restore", P(4)},
};

}  // namespace

// Linear scan over the localizable rows; the first row whose name equals this command's name gives
// the mask.
uint16_t TCommandInfo::Localizable() const {
    for (const auto& row : kLocalizable)
        if (std::string_view(row.name) == name) return row.parameters;
    // No row: an empty mask.
    return 0;
}

// Counts the separators and adds one, so kCondition, with three bars, gives 4.
int TCommandInfo::ParameterCount() const {
    // An empty name list means no parameters; without this test it would count as one.
    if (!*parameterNames) return 0;
    int count = 1;
    for (const char* p = parameterNames; *p; ++p) count += *p == '|';
    return count;
}

// Splits the same text at each bar. The views point into the row's string literal, so they stay
// valid for the whole run. Install Files yields twelve names, its "unused" ones included; an empty
// text yields an empty vector.
std::vector<std::string_view> TCommandInfo::ParameterNames() const {
    std::vector<std::string_view> names;
    std::string_view rest = parameterNames;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        names.push_back(rest.substr(0, bar));
        // With no bar left, the last name was taken whole and rest is emptied to end the loop;
        // otherwise rest starts just past the bar.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return names;
}

// The index is built once, on the first call, and C++ initializes a function-local static only
// once even under concurrent first calls. Keys view the rows' name literals, so lookup is exact
// and case-sensitive: "set variable" yields nullptr.
const TCommandInfo* FindCommand(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const TCommandInfo*> map;
        // emplace leaves an existing key alone, so if a name appeared twice the first row would
        // win.
        for (const auto& row : kCommands) map.emplace(row.name, &row);
        return map;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// The span covers the whole array in source order, flagless rows included.
std::span<const TCommandInfo> Commands() {
    return kCommands;
}

}  // namespace qv
