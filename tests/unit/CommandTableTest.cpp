// The command table against every view built from it: the dispatch table, the
// block check, the interpreter's control flow, the image loader's header rule,
// and what the engine really registers. Built natively and for Windows, where
// it holds the table against the engine's full dispatch table.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "BlockCompiler.h"
#include "CommandTable.h"
#include "RunFixture.h"

#ifdef _WIN32
#include "EngineDispatch.h"
#endif

namespace qv {
namespace {

using namespace test;

TDispatchTable EngineCommands() {
#ifdef _WIN32
    return MakeEngineDispatch();
#else
    return ScriptRunFixture().dispatch;  // the portable subsystems' registrations
#endif
}

TEST(CommandTable, RowsAreWellFormed) {
    std::set<std::string> names;
    std::set<TFlowKind> flows;
    for (const auto& row : Commands()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
        EXPECT_EQ(FindCommand(row.name), &row);
        const int count = row.ParameterCount();
        EXPECT_EQ(static_cast<int>(row.ParameterNames().size()), count);
        for (auto n : row.ParameterNames()) EXPECT_FALSE(n.empty());
        const uint16_t within = static_cast<uint16_t>((1u << (count + 1)) - 2u);
        for (uint16_t mask : {row.required, row.mustExist, row.declared})
            EXPECT_EQ(mask & ~within, 0) << "a mask names a parameter the command does not have";
        EXPECT_EQ(row.required & ~row.declared, 0) << "a required result that is not declared";
        if (row.flow != TFlowKind::Other) {
            EXPECT_TRUE(flows.insert(row.flow).second) << "two rows of one control-flow kind";
        }
        if (row.Has(kRuns) || row.Has(kRecordsAction) || row.Has(kNeedsHeader)) {
            EXPECT_TRUE(row.Has(kInterpreted)) << "a flag on a command the interpreter passes over";
        }
    }
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(FindCommand("set variable"), nullptr);
    EXPECT_EQ(FindCommand("Set Variable "), nullptr);
    EXPECT_EQ(FindCommand(""), nullptr);
    ASSERT_NE(FindCommand("Set Variable"), nullptr);
    EXPECT_EQ(FindCommand("Set Variable")->ParameterCount(), 2);
    EXPECT_EQ(FindCommand("Else")->ParameterCount(), 0);
    EXPECT_EQ(FindCommand("Install Files")->ParameterCount(), 12);
}

// The dispatch table knows exactly the interpreted rows, and refuses to
// register a handler for anything else.
TEST(CommandTable, DispatchTableKnowsTheInterpretedRows) {
    const TDispatchTable table;
    for (const auto& row : Commands())
        EXPECT_EQ(table.Knows(row.name), row.Has(kInterpreted)) << row.name;
    EXPECT_FALSE(table.Knows("Set Varible"));

    TDispatchTable writable;
    for (const char* name : {"Set Varible", "set variable", "Code Folding Region", ""})
        EXPECT_THROW(writable.Register(name, [](TScriptRun&) {}), std::logic_error) << name;
}

// What the table says the engine runs is what the engine registers.
TEST(CommandTable, RunsFlagMatchesTheRegisteredHandlers) {
    const TDispatchTable engine = EngineCommands();
    for (const auto& row : Commands()) {
        SCOPED_TRACE(row.name);
        const bool handled = engine.Find(row.name) != nullptr;
        if (handled) {
            EXPECT_TRUE(row.Has(kRuns)) << "registered, but the table says not yet";
        }
#ifdef _WIN32
        if (row.Has(kRuns)) {
            EXPECT_TRUE(handled) << "the table says it runs, but nothing handles it";
        }
#endif
    }
}

// A command whose row the engine does not run yet fails as a run-time error,
// names it, and ends the run with 1603.
TEST(CommandTable, InterpretedCommandWithoutHandlerIsARunTimeError) {
    for (const auto& row : Commands()) {
        if (!row.Has(kInterpreted) || row.Has(kRuns) || row.check != TCheck::Masks ||
            row.required || row.mustExist)
            continue;
        SCOPED_TRACE(row.name);
        ScriptRunFixture f;
        f.vars.SetSilent(true);
        f.Run({Cmd(row.name, {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"}), Set("AFTER", "1")});
        EXPECT_EQ(f.exitCode, kExitFailure);
        EXPECT_EQ(f.Get("AFTER"), "");
        ASSERT_FALSE(f.host.log.empty());
        EXPECT_NE(f.host.log.back().find(std::string("The command \"") + row.name +
                                         "\" is not supported by this engine"),
                  std::string::npos)
            << f.host.log.back();
    }
}

// Names outside the table are passed over as no-ops.
TEST(CommandTable, NamesOutsideTheTableAreNoOps) {
    ScriptRunFixture f;
    f.Run(
        {Cmd("Code Folding Region", {"x"}), Cmd("Some Future Command", {"x"}), Set("AFTER", "1")});
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_EQ(f.Get("AFTER"), "1");
}

// Parameters that satisfy every check of a row: declared and required ones name
// variables R<k>, the rest hold what the command's own check asks for.
std::vector<std::string> ValidParameters(const TCommandInfo& row) {
    std::vector<std::string> p(16);
    for (int k = 1; k <= row.ParameterCount(); ++k)
        if ((row.declared | row.required | row.mustExist) & P(k)) p[k] = "R" + std::to_string(k);
    switch (row.check) {
        case TCheck::Condition:
            p[1] = "TITLE", p[2] = "0", p[3] = "x";
            break;
        case TCheck::Mathematics:
            p[3] = "1";
            break;
        case TCheck::SystemRestore:
            p[1] = "TRUE";
            break;
        case TCheck::Expression:
            p[1] = "\"1\" = \"1\"";
            break;
        case TCheck::GoToLabel:
            p[1] = "here";
            break;
        case TCheck::DisplayDialog:
            p[1] = "welcome";
            break;
        case TCheck::DeleteFiles:
            p[3] = "TRUE";
            break;
        case TCheck::InstallFiles:
            p[3] = "C:\\target";
            break;
        default:
            break;
    }
    p.erase(p.begin());
    return p;
}

std::vector<FixtureCommand> Around(const TCommandInfo& row, std::vector<std::string> params) {
    std::vector<FixtureCommand> script = {Cmd("Label", {"here"})};
    for (int k = 1; k <= row.ParameterCount(); ++k)
        if (row.mustExist & P(k)) script.push_back(Set("R" + std::to_string(k), "x"));
    script.push_back(Cmd(row.name, std::move(params)));
    return script;
}

// The block check reads each row: its results are declared (a later condition
// may use them), its required parameters are refused when empty, and change
// commands start with the action state "FALSE".
TEST(CommandTable, BlockCheckFollowsEachRow) {
    for (const auto& row : Commands()) {
        if (row.flow != TFlowKind::Other && row.flow != TFlowKind::DisplayDialog) continue;
        SCOPED_TRACE(row.name);
        const auto params = ValidParameters(row);
        auto script = Around(row, params);
        const size_t at = script.size() - 1;
        for (int k = 1; k <= row.ParameterCount(); ++k) {
            if (!(row.declared & P(k))) continue;
            script.push_back(Cond("If", "R" + std::to_string(k), "0", "x"));
            script.push_back(Cmd("End"));
        }
        TVariableManager store;
        ScriptVariables vars(store);
        std::vector<std::string> labels, states;
        const TScriptImage image = RoundTrip(MakeImage(script));
        const TCompileResult ok = CompileScript(image, vars, labels, states);
        ASSERT_TRUE(ok.ok()) << ok.message;
        EXPECT_EQ(states[at], row.Has(kRecordsAction) ? "FALSE" : "SKIP");

        for (int k = 1; k <= row.ParameterCount(); ++k) {
            if (!(row.required & P(k))) continue;
            auto missing = params;
            missing[static_cast<size_t>(k) - 1].clear();
            const TScriptImage bad = RoundTrip(MakeImage(Around(row, missing)));
            const TCompileResult r = CompileScript(bad, vars, labels, states);
            EXPECT_EQ(r.result, static_cast<int32_t>(at)) << "parameter " << k;
            EXPECT_EQ(r.message, "Variable required") << "parameter " << k;
        }
        for (int k = 1; k <= row.ParameterCount(); ++k) {
            if (!(row.mustExist & P(k))) continue;
            auto undefined = params;
            undefined[static_cast<size_t>(k) - 1] = "NEVER_SET";
            const TScriptImage bad = RoundTrip(MakeImage(Around(row, undefined)));
            const TCompileResult r = CompileScript(bad, vars, labels, states);
            EXPECT_EQ(r.message, "Variable not defined: NEVER_SET") << "parameter " << k;
        }
    }
}

// In native mode only the rows that carry a command header need one.
TEST(CommandTable, HeaderRuleFollowsEachRow) {
    std::vector<FixtureCommand> script;
    for (const auto& row : Commands()) script.push_back(Cmd(row.name));
    const TScriptImage image = RoundTrip(MakeImage(script));  // no headers at all
    for (size_t i = 0; i < Commands().size(); ++i) {
        const TCommandInfo& row = Commands()[i];
        if (row.Has(kNeedsHeader))
            EXPECT_THROW(GetCommandHeader(image, i, true, false), ECommandHeader) << row.name;
        else
            EXPECT_EQ(GetCommandHeader(image, i, true, false), "") << row.name;
    }
}

}  // namespace
}  // namespace qv
