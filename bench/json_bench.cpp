// Parse time of a scene-sized document: 10 000 objects shaped like scene-file objects (name, tag,
// layer, transform, components with fields and an event list, a child), about 3 MB.
#include "platform/runtime/json.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// The text starts with a // line and has another before each object, so it is not strict JSON: the
// parser under test must accept comments. Its size grows with the object count alone, and the same
// count gives the same text.
std::string sceneDocument(int objects) {
    std::string s = "// generated scene\n{\"name\": \"Bench\", \"objects\": [\n";
    for (int i = 0; i < objects; ++i) {
        const std::string n = std::to_string(i);
        s += "// object " + n + "\n";
        s += "{\"name\": \"Object_" + n + "\", \"tag\": \"Enemy\", \"layer\": " + std::to_string(i % 32) +
             ", \"active\": " + (i % 7 ? "true" : "false") + ",\n";
        // For i = 5 this writes position [1.250000, 1.5, -5.125]: std::to_string prints six
        // decimals for a double, while z is joined as text, so object 0 gets -0.125.
        s += " \"transform\": {\"position\": [" + std::to_string(i * 0.25) + ", 1.5, -" + n +
             ".125], \"rotation\": [0, " + std::to_string(i % 360) + ", 0], \"scale\": [1, 1, 1]},\n";
        s += " \"components\": [{\"type\": \"EnemyHealth\", \"health\": 100.0, \"armor\": 0.35, \"deathEvents\": [\n";
        s += "   {\"target\": \"/Managers/GamePlay\", \"op\": \"EnemyGotKillHandler\", \"arg\": \"Kill \\u00e9 " + n +
             "\"}]}],\n";
        s += " \"children\": [{\"name\": \"Head\", \"layer\": 0}]}";
        // The last object gets no comma, so the array also closes properly for a count of one.
        s += i + 1 < objects ? ",\n" : "\n";
    }
    s += "]}\n";
    return s;
}

// Parse only: the document's destruction is measured on its own below.
void BM_ParseScene10k(benchmark::State& state) {
    const std::string text = sceneDocument(10000);
    // Declared outside the loop so that reset() can free the parsed tree while the timer is
    // paused.
    std::optional<longshot::json::ParseResult> result;
    for (auto _ : state) {
        result = longshot::json::parse(text);
        if (!*result) state.SkipWithError(result->error->message.c_str());
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseScene10k)->Unit(benchmark::kMillisecond);

void BM_DestroyScene10k(benchmark::State& state) {
    const std::string text = sceneDocument(10000);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<longshot::json::Value> value = *longshot::json::parse(text).value;
        state.ResumeTiming();
        // An explicit reset puts the destruction inside the timed part. The parse's temporaries
        // are already gone by then, as they die at the end of the statement that fills value.
        value.reset();
    }
}
BENCHMARK(BM_DestroyScene10k)->Unit(benchmark::kMillisecond);

void BM_DumpScene10k(benchmark::State& state) {
    const auto value = *longshot::json::parse(sceneDocument(10000)).value;
    for (auto _ : state) benchmark::DoNotOptimize(longshot::json::dump(value));
}
BENCHMARK(BM_DumpScene10k)->Unit(benchmark::kMillisecond);

}  // namespace
