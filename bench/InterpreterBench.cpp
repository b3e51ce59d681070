// The interpreter's own speed on the host: the 1,000,000-command loop of
// bench/interpreter/loop.qvs, without Wine.
#include <benchmark/benchmark.h>

#include "DataCommands.h"
#include "DispatchTable.h"
#include "EvalCommands.h"
#include "FileIO.h"
#include "ScriptCompiler.h"
#include "mscriptexec.h"

namespace {

// Discards log and error text and always reports tick 0. TerminateProcess aborts instead, so a run
// that reaches it ends the benchmark.
class NullHost : public qv::TRunHost {
  public:
    void Log(std::string_view) override {}
    void ShowError(std::string_view) override {}
    void PumpMessages() override {}
    uint32_t TickCount() override { return 0; }
    [[noreturn]] void TerminateProcess(int) override { std::abort(); }
};

void BM_LoopScript(benchmark::State& state) {
    auto compiled = qv::CompileScriptSource(
        qv::ReadFileBytes(QV_SOURCE_DIR "/bench/interpreter/loop.qvs"), "loop.qvs");
    if (!compiled.ok()) return state.SkipWithError("loop.qvs does not compile");
    qv::IndexParameterBlocks(compiled.image);
    qv::TDispatchTable dispatch;
    qv::RegisterDataCommands(dispatch);
    qv::RegisterEvalCommands(dispatch);
    // Ends the run rather than the process, so RunScript returns.
    dispatch.Register("Terminate with Exit Code", [](qv::TScriptRun& r) { r.EndRun(); });
    for (auto _ : state) {
        // A fresh store each iteration, so N starts unset every time.
        qv::TVariableManager store;
        qv::ScriptVariables vars(store);
        vars.SetSilent(true);
        NullHost host;
        qv::RunScript(compiled.image, vars, host, dispatch, "");
        // N must read "200000" after the run; any other value means the loop stopped early and the
        // benchmark is skipped.
        if (vars.GetVariable("N") != "200000")
            return state.SkipWithError("the loop did not run to its end");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_LoopScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
