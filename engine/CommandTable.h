// The command table: every command a script may hold, with all that the engine
// and the authoring tools know of it. The compiler's catalogue, the dispatch
// table's names, the block check, the interpreter's control flow and the image
// loader's header rule are all read from here; a new command is one row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv {

// What the control flow and the block check need to know of a command.
enum class TFlowKind : uint8_t {
    Other,
    If,
    ElseIf,
    Else,
    End,
    While,
    Wend,
    Repeat,
    Until,
    Break,
    Continue,
    WizardLoop,
    DisplayDialog,
    GoToLabel,
    Label,
    Comment,
    Ignore,
};

// The block check of a command beyond its parameter masks.
enum class TCheck : uint8_t {
    Masks,          // only the masks: required, must exist, declared
    Condition,      // variable, comparison, value of If/Else If/While/Until
    SetVariable,    // the name may carry the remember marker
    Mathematics,    // the result is optional for operations 13 and 14
    ParseString,    // at least one of the two results
    SystemRestore,  // the result only when beginning
    Expression,     // the expression must parse
    GoToLabel,      // the label must exist
    DisplayDialog,  // dialog name, skip variable
    DeleteFiles,    // at least one delete mode
    InstallFiles,   // a target folder
    WebMediaBlock,  // a legal block name and a URL
};

enum TCommandFlag : uint8_t {
    kInterpreted = 1,    // the interpreter dispatches it (other names are no-ops)
    kRuns = 2,           // this engine has a handler for it
    kRecordsAction = 4,  // a native change command: its action state starts "FALSE"
    kNeedsHeader = 8,    // carries a command header in native mode
};

// Parameter masks: bit k stands for parameter k (from 1).
constexpr uint16_t P(int k) {
    return static_cast<uint16_t>(1u << k);
}

struct TCommandInfo {
    const char* name;
    const char* parameterNames;  // one short name per parameter, separated by "|"
    TFlowKind flow = TFlowKind::Other;
    uint8_t flags = 0;
    TCheck check = TCheck::Masks;
    uint16_t required = 0;   // must not be empty ("Variable required")
    uint16_t mustExist = 0;  // names a variable that must already be defined
    uint16_t declared = 0;   // names a variable the command sets (a result)

    bool Has(TCommandFlag flag) const { return (flags & flag) != 0; }
    // The number of parameters the compiler writes: the highest one the engine reads.
    int ParameterCount() const;
    std::vector<std::string_view> ParameterNames() const;
};

// The row of a name (exact and case-sensitive, as the interpreter dispatches);
// nullptr when the name is not a command of the language.
const TCommandInfo* FindCommand(std::string_view name);

// Every row, in the table's order.
std::span<const TCommandInfo> Commands();

// Plug-in commands carry the plug-in's parameter text and the library path.
inline constexpr int kPluginParameterCount = 2;

}  // namespace qv
