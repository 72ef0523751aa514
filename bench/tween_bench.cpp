// 10 000 running tweens advanced by one tween step per iteration: the cost of the tween step of
// a frame with that many tweens alive.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

constexpr int kTweens = 10000;
// Long enough that no tween completes during a run, so every iteration advances all of them.
constexpr float kSeconds = 1e9f;

void stepTweens(benchmark::State& state, Engine& engine, Tweens& tweens) {
    for (auto _ : state) {
        // The clock moves so each step is a real frame's step (and the held first frame passes).
        engine.clock().advance(0.02f);
        tweens.afterUpdate(engine);
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters["tweens"] = static_cast<double>(tweens.activeCount());
}

void BM_PositionTweens(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Scene* scene = engine.newScene();
    Tweens& tweens = Tweens::of(engine);
    for (int i = 0; i < kTweens; ++i) {
        SceneObject* o = scene->createObject("O" + std::to_string(i));
        tweens.moveTo(*o, Vec3(static_cast<float>(i), 1, 2), kSeconds).setEase(Ease::InOutExpo);
    }
    stepTweens(state, engine, tweens);
}
BENCHMARK(BM_PositionTweens)->Unit(benchmark::kMicrosecond);

void BM_ValueTweens(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Tweens& tweens = Tweens::of(engine);
    float sink = 0;
    for (int i = 0; i < kTweens; ++i) tweens.valueTo(0, 1, kSeconds, [&sink](float v) { sink += v; });
    stepTweens(state, engine, tweens);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ValueTweens)->Unit(benchmark::kMicrosecond);

// Scrambling text is the heavy kind: a new string per tween per frame.
void BM_TextTweens(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Scene* scene = engine.newScene();
    Tweens& tweens = Tweens::of(engine);
    for (int i = 0; i < kTweens; ++i) {
        UiText* t = scene->createObject("T" + std::to_string(i))->addComponent<UiText>();
        tweens.textTo(*t, "<b>12345</b>", kSeconds, true, ScrambleMode::All);
    }
    stepTweens(state, engine, tweens);
}
BENCHMARK(BM_TextTweens)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace longshot
