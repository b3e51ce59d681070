// Work that must grow linearly with the script: expanding a large value full of
// references, and the block check of a script with many labels and jumps.
#include <benchmark/benchmark.h>

#include "BlockCompiler.h"
#include "ImageFixture.h"
#include "ScriptVariables.h"

namespace {

// A value of about 10 MB holding `references` references to a short variable,
// expanded through a variable so that the value itself is rescanned. The
// reference and its value differ in length, so an in-place replacement would
// move the rest of the text each time.
void BM_ExpandReferencesInLargeValue(benchmark::State& state) {
    const auto references = static_cast<size_t>(state.range(0));
    constexpr size_t kValueBytes = 10u << 20;
    qv::TVariableManager store;
    qv::ScriptVariables vars(store);
    const std::string filler(kValueBytes / references - 5, 'x');
    std::string big;
    big.reserve(kValueBytes + references * 5);
    for (size_t i = 0; i < references; ++i) big.append(filler).append("$REF$");
    vars.SetVariable("REF", "the value of REF", "Bench");
    vars.SetVariable("BIG", big, "Bench");
    size_t size = 0;
    for (auto _ : state) {
        const std::string out = vars.ExpandText("$BIG$");
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_out"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(big.size()));
}
BENCHMARK(BM_ExpandReferencesInLargeValue)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `labels` labels, each the target of one "GoTo Label" placed before all of them.
void BM_CompileGoToLabels(benchmark::State& state) {
    const auto labels = static_cast<size_t>(state.range(0));
    const auto label = [](size_t i) { return std::string("L").append(std::to_string(i)); };
    std::vector<qv::test::FixtureCommand> commands;
    for (size_t i = 0; i < labels; ++i) commands.push_back({"GoTo Label", {label(labels - 1 - i)}});
    for (size_t i = 0; i < labels; ++i) commands.push_back({"Label", {label(i)}});
    const qv::TScriptImage image = qv::test::RoundTrip(qv::test::MakeImage(commands));
    qv::TVariableManager store;
    qv::ScriptVariables vars(store);
    for (auto _ : state) {
        std::vector<std::string> labelTable, actionStates;
        const qv::TCompileResult r = qv::CompileScript(image, vars, labelTable, actionStates);
        if (!r.ok()) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(labelTable.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(labels));
}
BENCHMARK(BM_CompileGoToLabels)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
