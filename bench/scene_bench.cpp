// Loading a 10 000-object scene: each object has a transform and two components with a few
// fields and a reference each (half of them pointing forward). The goal is parse + activate
// under 50 ms in Release.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {
namespace {

// Generates a scene as JSON text and times three stages on it: parsing, activation, and both
// together. The two component types exist to be named by that text, so their registered names and
// field keys must match the strings the generator writes. The text is built once and shared by the
// three benchmarks. Parsing yields a scene owned by the load result, which activation then takes
// over, and scene teardown is kept outside the timed part.
class BenchHealth : public Behaviour {
public:
    float hitPoints = 100;
    int armour = 0;
    std::string label;
    Ref<SceneObject> spawn;

protected:
    // A loaded 80.5 becomes 81.5 here. BenchMover overrides no callback, so this is the only work
    // of their own that the two components add.
    void awake() override { hitPoints += 1; }
};

class BenchMover : public Behaviour {
public:
    Vec3 velocity{0};
    LayerMask mask = 0;
    bool loop = false;
    // Typed to the component, while the text gives only an object path, so the object named there
    // must carry a BenchHealth.
    Ref<BenchHealth> target;
};

LONGSHOT_REGISTER(SceneBenchTypes) {
    registerComponent<BenchHealth, Behaviour>("BenchHealth")
        .field("hitPoints", &BenchHealth::hitPoints)
        .field("armour", &BenchHealth::armour)
        .field("label", &BenchHealth::label)
        .field("spawn", &BenchHealth::spawn);
    registerComponent<BenchMover, Behaviour>("BenchMover")
        .field("velocity", &BenchMover::velocity)
        .field("mask", &BenchMover::mask)
        .field("loop", &BenchMover::loop)
        .field("target", &BenchMover::target);
}

std::string sceneText(int objects) {
    std::string s = "// generated\n{\"scene\": \"Bench\", \"objects\": [\n";
    for (int i = 0; i < objects; ++i) {
        const std::string n = std::to_string(i);
        // The modulo closes the ring so that no reference dangles: with 10000 objects, O9999
        // spawns at O0 and O0 targets O9999. Other spawns point forward and other targets back.
        // With zero objects the loop never runs, so nothing divides by zero.
        const std::string next = std::to_string((i + 1) % objects);
        const std::string prev = std::to_string((i + objects - 1) % objects);
        s += "{\"name\": \"O" + n + "\", \"layer\": " + std::to_string(i % 32) + ", \"position\": [" + n +
             ", 1.5, -2], \"rotation\": [0, " + std::to_string(i % 360) + ", 0], \"scale\": [1, 1, 1],\n";
        s += " \"components\": [{\"type\": \"BenchHealth\", \"hitPoints\": 80.5, \"armour\": 3, \"label\": \"enemy " + n +
             "\", \"spawn\": \"/O" + next + "\"},\n";
        s += "  {\"type\": \"BenchMover\", \"velocity\": [0, 0, 1], \"mask\": [0, 13], \"loop\": true, \"target\": \"/O" +
             prev + "\"}]}";
        // The separator is left off after the last object, because JSON allows no trailing comma.
        s += i + 1 < objects ? ",\n" : "\n";
    }
    return s + "]}\n";
}

const std::string& text10k() {
    static const std::string t = sceneText(10000);
    return t;
}

void BM_LoadText10k(benchmark::State& state) {
    log::setQuiet(true);
    // An empty content path is enough, since the text refers to no prefab or other file.
    SceneLoader loader{std::filesystem::path()};
    for (auto _ : state) {
        SceneLoadResult r = loader.loadText(text10k(), "bench.scene.json");
        if (!r.scene) state.SkipWithError(r.errors.empty() ? "no scene" : r.errors[0].format().c_str());
        state.PauseTiming();
        // Destroys the scene while the clock is stopped; otherwise freeing 10000 objects would
        // count as load time.
        r.scene.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text10k().size()));
}
BENCHMARK(BM_LoadText10k)->Unit(benchmark::kMillisecond);

// Activation only: creation and enabled notifications for 20 000 behaviours.
void BM_Activate10k(benchmark::State& state) {
    log::setQuiet(true);
    SceneLoader loader{std::filesystem::path()};
    Engine engine;
    for (auto _ : state) {
        state.PauseTiming();
        SceneLoadResult r = loader.loadText(text10k(), "bench.scene.json");
        state.ResumeTiming();
        // Ownership moves to the engine, so r.scene must not be used afterwards.
        engine.activate(std::move(r.scene));
        state.PauseTiming();
        engine.newScene();  // the unload is not part of the figure
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Activate10k)->Unit(benchmark::kMillisecond);

// This is the figure to hold against the 50 ms goal: only the unload is paused.
void BM_LoadAndActivate10k(benchmark::State& state) {
    log::setQuiet(true);
    SceneLoader loader{std::filesystem::path()};
    Engine engine;
    for (auto _ : state) {
        SceneLoadResult r = loader.loadText(text10k(), "bench.scene.json");
        engine.activate(std::move(r.scene));
        state.PauseTiming();
        engine.newScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAndActivate10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace longshot
