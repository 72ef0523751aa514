// Loading a mission scene with a level selected: the background parse of the scene file (all its
// levels' prefabs), and the activation that switches on the stored level and builds the
// navigation mesh before the first frame. Each scene's heaviest level is measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "shared/progress_keys.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"

namespace longshot {
namespace {

struct LevelPick {
    int scene;
    int mode;
    const char* key;
    int level;
};

// Story 1 and zombie 10 (A), story 9 (B), story 10 (C), still 12 (even) and 11 (odd).
constexpr LevelPick kPicks[] = {
    {2, keys::StoryMode, keys::CurrentLevel, 1}, {2, keys::ZombieMode, keys::CurrentZombieLevel, 9},
    {3, keys::StoryMode, keys::CurrentLevel, 9}, {4, keys::StoryMode, keys::CurrentLevel, 10},
    {5, keys::StillMode, keys::CurrentStillLevel, 12}, {6, keys::StillMode, keys::CurrentStillLevel, 11},
};

std::unique_ptr<Engine> engineFor(const LevelPick& p) {
    EngineOptions o;
    o.contentDir = LONGSHOT_SOURCE_DIR "/content";
    auto e = std::make_unique<Engine>(std::move(o));
    e->prefs().setString(keys::TutorialDone, keys::Done);
    e->prefs().setInt(keys::Mode, p.mode);
    e->prefs().setInt(p.key, p.level);
    return e;
}

void BM_ParseLevelScene(benchmark::State& state) {
    log::setQuiet(true);
    const LevelPick& p = kPicks[state.range(0)];
    auto e = engineFor(p);
    for (auto _ : state) {
        auto scene = e->parseSceneFile(e->scenePath(p.scene));
        if (!scene) state.SkipWithError("scene did not parse");
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParseLevelScene)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Parse and activation together, as a level start does them: the scene's own build index, so
// that its level switch runs, and the first frame (start-up, the navigation mesh).
void BM_LoadLevelScene(benchmark::State& state) {
    log::setQuiet(true);
    const LevelPick& p = kPicks[state.range(0)];
    auto e = engineFor(p);
    for (auto _ : state) {
        e->loadScene(p.scene);
        e->runFrames(1);
        state.PauseTiming();
        e->newScene();  // the unload is not part of the figure
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLevelScene)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace longshot
