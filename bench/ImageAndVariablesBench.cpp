// Parameter lookup and text expansion on a 5,000-command image.
#include <benchmark/benchmark.h>

#include "ImageFixture.h"
#include "ScriptVariables.h"

namespace {

constexpr size_t kCommands = 5000;

// Built on the first call and shared by every benchmark in the process. Commands whose index is
// divisible by 3 are "If" and the rest are "Set Variable"; each has four parameters, and one of
// them carries a $TITLE$ reference.
const qv::TScriptImage& Image() {
    static const qv::TScriptImage image = [] {
        std::vector<qv::test::FixtureCommand> commands;
        for (size_t i = 0; i < kCommands; ++i)
            commands.push_back(
                {i % 3 ? "Set Variable" : "If",
                 {"VAR" + std::to_string(i), "value $TITLE$ " + std::to_string(i), "0", "FALSE"}});
        return qv::test::RoundTrip(qv::test::MakeImage(commands));
    }();
    return image;
}

void BM_LoadScriptImage(benchmark::State& state) {
    // Serialized once, outside the timed loop, so only loading is measured; throughput is
    // iterations times the serialized size.
    const std::string bytes = qv::WriteScriptImage(Image());
    for (auto _ : state) benchmark::DoNotOptimize(qv::LoadScriptImage(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadScriptImage)->Unit(benchmark::kMillisecond);

void BM_GetParameter(benchmark::State& state) {
    const auto& image = Image();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::GetParameter(image, i, 2));
        // 7919 shares no factor with 5000, so the index visits all 5000 commands before repeating,
        // in scattered order: 0, 2919, 838, ...
        i = (i + 7919) % kCommands;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetParameter);

// store is declared before vars, so it exists when vars binds to it. TARGETDIR's value itself
// references $TITLE$, which gives expansion a nested case.
struct Store {
    qv::TVariableManager store;
    qv::ScriptVariables vars{store};
    Store() {
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            vars.SetVariable(std::string("V").append(n), std::string("value ").append(n), "Bench");
        }
        vars.SetVariable("TITLE", "Quorvane Example", "Bench");
        vars.SetVariable("TARGETDIR", "C:\\Program Files\\$TITLE$\\", "Bench");
    }
};

void BM_ExpandTypicalParameter(benchmark::State& state) {
    Store s;
    // Mixes a nested reference, two plain ones, one for the last of the 200 V variables and one
    // name that is never set.
    const std::string text = "$TARGETDIR$\\bin\\app.exe for $TITLE$ ($V17$, $V199$, $MISSING$)";
    for (auto _ : state) benchmark::DoNotOptimize(s.vars.ExpandText(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandTypicalParameter);

void BM_ExpandNoReference(benchmark::State& state) {
    Store s;
    // Text with no '$', the path taken when nothing needs replacing.
    const std::string text = "A parameter without any reference at all, as most are";
    for (auto _ : state) benchmark::DoNotOptimize(s.vars.ExpandText(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandNoReference);

void BM_ParameterReadAndExpand(benchmark::State& state) {
    Store s;
    const auto& image = Image();
    size_t i = 0;
    for (auto _ : state) {
        // Lookup and expansion together, with the same scattered stride as BM_GetParameter.
        benchmark::DoNotOptimize(s.vars.ExpandText(qv::GetParameter(image, i, 2)));
        i = (i + 7919) % kCommands;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParameterReadAndExpand);

}  // namespace

BENCHMARK_MAIN();
