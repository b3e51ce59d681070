/*
 * Builds each native action's typed record from a script command's parameters, and converts
 * between records and their comma texts through one table of rows. For each action, kRows holds
 * its name, a builder, a blank-record factory, its field count, its queued and immediate weights
 * and its installer properties; an installer-only row carries no record. Records become lists of
 * field slots generically (FieldListOf), so writing (RecordFields) and reading (ReadFields) use
 * one path for every type. kRecordActions follows the order of TActionRecord's alternatives, which
 * is how ActionOf finds a record's row.
 */
#include "NativeActionTable.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "ExternalNames.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// A localizable parameter: its translation while a setup language is active.
std::string LocalizedRaw(TScriptRun& run, size_t k, int localizable) {
    // The raw parameter is translated while a language is active; the command's parameter 0 and
    // the localizable index are passed to the host with it.
    std::string text = run.Param(k);
    if (run.Vars().LanguageActive())
        text = run.Host().TranslateParameter(text, run.Param(0), localizable);
    return text;
}

// Variables are expanded after translation, so a translated text may carry its own variable
// references.
std::string Localized(TScriptRun& run, size_t k, int localizable) {
    return run.Vars().ExpandText(LocalizedRaw(run, k, localizable));
}

// The localized text is then expanded again as a path.
std::string LocalizedPath(TScriptRun& run, size_t k, int localizable) {
    return run.Vars().ExpandPath(Localized(run, k, localizable));
}

// Returns the text before the first "|", or the whole text when there is none: "icon.ico|0" gives
// "icon.ico".
std::string BeforeBar(std::string_view text) {
    return std::string(text.substr(0, text.find('|')));
}

// Attribute texts write "[NAME]" for "$NAME$".
std::string BracketsExpanded(TScriptRun& run, size_t k) {
    // Brackets become dollar signs before expansion: "DSN=[NAME]" becomes "DSN=$NAME$" and is then
    // expanded.
    std::string text = run.Param(k);
    for (char& c : text)
        if (c == '[' || c == ']') c = '$';
    return run.Vars().ExpandText(text);
}

std::string Header(TScriptRun& run) {
    return GetCommandHeader(run.Image(), run.Current(), true, false);
}

// One of "0", "1" and "2": the parameter's own digit, else the last.
std::string ThreeWay(const std::string& raw) {
    // "0" stays "0" and "1" stays "1", while "7" or "" become "2".
    return raw == "0" ? "0" : raw == "1" ? "1" : "2";
}

std::string RegistryRoot(TScriptRun& run) {
    const std::string& root = run.Param(2);
    // Root "4" follows ALLUSERS: true gives "2" and false gives "1"; any other root is kept as
    // written.
    if (root == "4") return TextToBool(run.Vars().GetVariable(var::ALLUSERS)) ? "2" : "1";
    return root;
}

std::string RegistryType(TScriptRun& run) {
    // Flag 6 takes precedence over flag 7; with neither set, parameter 7 names the type.
    if (run.Flag(6)) return "STRING";
    if (run.Flag(7)) return "INTEGER";
    return run.Param(7);
}

std::string ServiceOperation(TScriptRun& run) {
    // The % operator keeps the sign in C++, so a negative remainder is shifted up: -1 gives "2"
    // and 4 gives "1".
    int64_t op = run.Integer(3) % 3;
    if (op < 0) op += 3;
    return std::to_string(op);
}

bool SubfoldersFlag(std::string_view text) {
    const size_t bar = text.find('|');
    // True only when the text after the first bar is exactly "TRUE": "x|TRUE" passes, but "TRUE"
    // and "x|true" do not.
    return bar != std::string_view::npos && text.substr(bar + 1) == "TRUE";
}

}  // namespace

// The layouts: each record's fields from the command's parameters, in field order.

TWriteRegistryRecord TWriteRegistryRecord::From(TScriptRun& run) {
    // The record is permanent when parameter 1 is "10"; the initializer order must match Fields().
    return {run.Param(1) == "10", RegistryRoot(run), run.Expanded(3),
            run.Expanded(4),      run.Expanded(5),   RegistryType(run)};
}

TInstallFilesRecord TInstallFilesRecord::From(TScriptRun& run) {
    // Parameter 8 is not taken, and parameters 9 to 12 fill selfRegister through onlyIfAbsent.
    return {Header(run), run.AsPath(3), run.Flag(4),  run.Flag(5),  run.Flag(6),
            run.Flag(7), run.Flag(9),   run.Flag(10), run.Flag(11), run.Flag(12)};
}

TInstallAssemblyRecord TInstallAssemblyRecord::From(TScriptRun& run) {
    return {Header(run), run.AsPath(3), run.Flag(2)};
}

TInstallServiceRecord TInstallServiceRecord::From(TScriptRun& run) {
    // Names and texts are translated but not expanded. The process type collapses to "0" or "1",
    // and the start type and error control to "0", "1" or "2".
    return {Header(run),
            LocalizedRaw(run, 4, 1),
            LocalizedRaw(run, 5, 2),
            LocalizedRaw(run, 6, 3),
            LocalizedRaw(run, 9, 4),
            LocalizedRaw(run, 10, 5),
            run.AsPath(2),
            run.Param(7) == "0" ? "0" : "1",
            run.Flag(8),
            ThreeWay(run.Param(11)),
            ThreeWay(run.Param(12)),
            run.Expanded(13),
            run.Expanded(14),
            run.Expanded(15)};
}

TInstallOdbcDriverRecord TInstallOdbcDriverRecord::From(TScriptRun& run) {
    return {Header(run), run.Expanded(1), run.AsPath(4), BracketsExpanded(run, 6)};
}

TControlServiceRecord TControlServiceRecord::From(TScriptRun& run) {
    return {Localized(run, 1, 1), run.AsPath(2), ServiceOperation(run), run.Flag(4)};
}

TCreateFolderRecord TCreateFolderRecord::From(TScriptRun& run) {
    return {run.AsPath(1)};
}

TDeleteFilesRecord TDeleteFilesRecord::From(TScriptRun& run) {
    return {run.AsPath(1), run.Expanded(2)};
}

TSetEnvironmentRecord TSetEnvironmentRecord::From(TScriptRun& run) {
    const std::string& op = run.Param(3);
    // Any operation other than "1" or "2" becomes "0", while the combination is carried as
    // written.
    return {run.Expanded(1), run.Expanded(2), op == "1" ? "1" : op == "2" ? "2" : "0",
            run.Param(4),    run.Flag(5),     run.Flag(6)};
}

TEditIniFileRecord TEditIniFileRecord::From(TScriptRun& run) {
    // The file path is parameters 1 and 2 joined, then expanded as a path. The operation,
    // parameter 3, goes last to match the field order.
    return {run.Vars().ExpandPath(run.Expanded(1) + run.Expanded(2)), run.Expanded(4),
            run.Expanded(5), run.Expanded(6), run.Expanded(3)};
}

TCreateOdbcDsnRecord TCreateOdbcDsnRecord::From(TScriptRun& run) {
    return {run.Expanded(1), run.Expanded(2), run.Flag(3), BracketsExpanded(run, 4)};
}

TCopyMoveLocalFilesRecord TCopyMoveLocalFilesRecord::From(TScriptRun& run) {
    // The new name, parameter 4, comes last in the record even though it precedes the flags among
    // the parameters.
    return {
        run.AsPath(1), run.Expanded(2), run.AsPath(3), run.Flag(5), SubfoldersFlag(run.Param(6)),
        run.AsPath(4)};
}

TCreateShortcutRecord TCreateShortcutRecord::From(TScriptRun& run) {
    // Of the icon file, icon index and show state, only the part before a bar is kept.
    return {Localized(run, 2, 1),
            Localized(run, 4, 2),
            run.AsPath(3),
            run.AsPath(1),
            run.AsPath(5),
            run.AsPath(6),
            run.Vars().ExpandPath(run.Vars().ExpandText(BeforeBar(run.Param(7)))),
            BeforeBar(run.Param(8)),
            BeforeBar(run.Param(9))};
}

TCreateFileTypeRecord TCreateFileTypeRecord::From(TScriptRun& run) {
    // Extensions and verbs are kept as raw comma text, without expansion.
    return {LocalizedPath(run, 1, 1),
            run.AsPath(2),
            LocalizedPath(run, 3, 2),
            run.AsPath(4),
            run.AsPath(5),
            run.Param(6),
            run.Param(7)};
}

namespace {

// Names the last argument of Row; only the Write Registry row sets it.
constexpr bool kReferencesOnly = true;

template <class R>
constexpr TNativeAction Row(uint64_t queued, uint64_t immediate,
                            TInstallerParameters properties, bool referencesOnly = false) {
    // Each row builds a record from the current command, makes a blank record for reading back,
    // and records the layout's field count.
    return {R::kAction,
            [](TScriptRun& run) -> TActionRecord { return R::From(run); },
            []() -> TActionRecord { return R{}; },
            kRecordFieldCount<R>,
            queued,
            immediate,
            properties,
            referencesOnly};
}

constexpr TNativeAction InstallerOnly(std::string_view name, TInstallerParameters properties) {
    // A row with only a name and installer properties; its builder and blank-record factory keep
    // their defaults.
    TNativeAction row;
    row.name = name;
    row.installerParameters = properties;
    return row;
}

// clang-format off
constexpr TNativeAction kRows[] = {
    //                               queued    at once  installer properties
    Row<TWriteRegistryRecord>(       512,      512,     {3, 4, 5}, kReferencesOnly),
    Row<TInstallFilesRecord>(        0,        0,       {3}),
    Row<TInstallAssemblyRecord>(     0,        0,       {3}),
    Row<TInstallServiceRecord>(      0,        0,       {2}),
    Row<TInstallOdbcDriverRecord>(   0,        0,       {4}),
    Row<TControlServiceRecord>(      2097152,  0,       {1, 2}),
    Row<TCreateFolderRecord>(        1024,     1024,    {1}),
    Row<TDeleteFilesRecord>(         102400,   102400,  {1}),
    Row<TSetEnvironmentRecord>(      1024,     1024,    {2}),
    Row<TEditIniFileRecord>(         10240,    10240,   {1, 4, 5, 6}),
    Row<TCreateOdbcDsnRecord>(       5120,     5120,    {}),
    Row<TCopyMoveLocalFilesRecord>(  0,        1048576, {1, 3}),
    Row<TCreateShortcutRecord>(      10240,    10240,   {3, 1, 5, 6}),
    Row<TAdvertisedShortcutRecord>(  0,        0,       {3, 1, 5, 6}),
    Row<TCreateFileTypeRecord>(      5120,     5120,    {1, 2, 3, 4, 5}),
    InstallerOnly("Advertised File Type",               {1, 2, 3, 4, 5}),
};
// clang-format on

// The action names of the record types, in the order of TActionRecord's alternatives.
template <class... R>
constexpr std::array<std::string_view, sizeof...(R)> ActionNames(
    std::type_identity<std::variant<R...>>) {
    // The names are expanded in the variant's order, so kRecordActions[i] is the action of
    // alternative i.
    return {R::kAction...};
}
constexpr auto kRecordActions = ActionNames(std::type_identity<TActionRecord>{});

// The fields of any record, seen without its type: one visit serves reading
// and writing them.
template <class... R>
constexpr size_t MostFields(std::type_identity<std::variant<R...>>) {
    // The largest field count sizes one fixed slot array that fits any record.
    return std::max({kRecordFieldCount<R>...});
}
struct TFieldList {
    std::array<TRecordFieldSlot, MostFields(std::type_identity<TActionRecord>{})> slots;
    size_t count = 0;
};

TFieldList FieldListOf(TActionRecord& record) {
    return std::visit(
        [](auto& r) {
            TFieldList list;
            // Copies the record's slots, and count says how many of them are valid.
            for (const TRecordFieldSlot& slot : FieldSlotsOf(r)) list.slots[list.count++] = slot;
            return list;
        },
        record);
}

}  // namespace

std::span<const TNativeAction> NativeActions() {
    return kRows;
}

const TNativeAction* FindNativeAction(std::string_view name) {
    // A linear search in which the first row with the name wins.
    for (const TNativeAction& row : kRows)
        if (row.name == name) return &row;
    return nullptr;
}

const TNativeAction& ActionOf(const TActionRecord& record) {
    // The variant index picks the action name, and the name picks the row.
    return *FindNativeAction(kRecordActions[record.index()]);
}

std::optional<TActionRecord> BuildActionRecord(TScriptRun& run) {
    const TNativeAction* row = FindNativeAction(run.CurrentName());
    // Unknown names and rows that do not run natively build nothing.
    if (!row || !row->RunsNatively()) return std::nullopt;
    return row->build(run);
}

std::optional<TActionRecord> ReadActionRecord(std::string_view action,
                                              const std::vector<std::string>& fields) {
    const TNativeAction* row = FindNativeAction(action);
    // A record is read only when there are exactly as many fields as its layout
    // has (a short record is never read past its end).
    if (!row || !row->RunsNatively() || fields.size() != row->fieldCount) return std::nullopt;
    // A blank record of the right alternative is filled in place through its slots.
    TActionRecord record = row->blank();
    const TFieldList list = FieldListOf(record);
    ReadFields(std::span(list.slots).first(list.count), fields);
    return record;
}

std::optional<TActionRecord> ReadActionRecord(std::string_view action, std::string_view text) {
    std::vector<std::string> fields = SplitCommaText(text);
    // The comma text of a single empty field is empty, as is that of no field.
    const TNativeAction* row = FindNativeAction(action);
    // For example, Create Folder with empty text reads as one empty folder field; for layouts of
    // two or more fields, empty text stays at zero fields and is refused.
    if (row && row->fieldCount == 1 && fields.empty()) fields.emplace_back();
    return ReadActionRecord(action, fields);
}

std::vector<std::string> RecordFields(const TActionRecord& record) {
    // The slots are only read here.
    const TFieldList list = FieldListOf(const_cast<TActionRecord&>(record));
    std::vector<std::string> texts;
    texts.reserve(list.count);
    for (size_t k = 0; k < list.count; ++k) {
        const TRecordFieldSlot& field = list.slots[k];
        // Flags are written as "TRUE" or "FALSE".
        texts.push_back(field.text ? *field.text : *field.flag ? "TRUE" : "FALSE");
    }
    return texts;
}

void ReadFields(std::span<const TRecordFieldSlot> slots, const std::vector<std::string>& texts) {
    // Stops at the shorter of the two lists, and a flag is true only for the exact text "TRUE".
    for (size_t k = 0; k < slots.size() && k < texts.size(); ++k) {
        if (slots[k].text)
            *slots[k].text = texts[k];
        else
            *slots[k].flag = texts[k] == "TRUE";
    }
}

std::string RecordText(const TActionRecord& record) {
    // This text is read back by ReadActionRecord(action, text).
    return JoinCommaText(RecordFields(record));
}

const std::string* PayloadHeader(const TActionRecord& record) {
    return std::visit(
        [](const auto& r) -> const std::string* {
            using R = std::decay_t<decltype(r)>;
            // Only record types with a header member, the four install records, give a pointer;
            // all others give null.
            if constexpr (requires(const R& x) { x.header; })
                return &r.header;
            else
                return nullptr;
        },
        record);
}

uint64_t QueuedActionWeight(std::string_view action) {
    const TNativeAction* row = FindNativeAction(action);
    // An unknown action weighs 0, here and for the immediate weight.
    return row ? row->queuedWeight : 0;
}

uint64_t ImmediateActionWeight(std::string_view action) {
    const TNativeAction* row = FindNativeAction(action);
    return row ? row->immediateWeight : 0;
}

}  // namespace qv
