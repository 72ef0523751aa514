// Frame dispatch against a plain loop of virtual calls, and delayed calls in bulk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"

namespace longshot {
namespace {

// The baseline calls the same objects through a bare interface: the three per-frame calls a
// behaviour gets (fixed update at 0.02 s frames, update, late update), with the same work.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void plainFixed() = 0;
    virtual void plainUpdate() = 0;
    virtual void plainLate() = 0;
};

class Spinner : public Behaviour, public PlainBase {
public:
    float angle = 0;
    int calls = 0;
    void Tick() { ++calls; }
    void plainFixed() override {}
    void plainUpdate() override { angle += 1.0f; }
    void plainLate() override {}

protected:
    void update() override { angle += 1.0f; }
};

constexpr int kBehaviours = 10000;

void BM_FrameDispatch(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Scene* s = engine.newScene();
    for (int i = 0; i < kBehaviours; ++i) s->createObject("O")->addComponent<Spinner>();
    engine.runFrames(1);
    for (auto _ : state) engine.frame();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_FrameDispatch)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualLoop(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Scene* s = engine.newScene();
    std::vector<PlainBase*> objs;
    for (int i = 0; i < kBehaviours; ++i) objs.push_back(s->createObject("O")->addComponent<Spinner>());
    // Hiding each pointer from the optimiser keeps the calls real indirect calls, as they are
    // for a list built at run time; otherwise the compiler devirtualises the whole loop.
    auto call = [](PlainBase* o, void (PlainBase::*fn)()) {
        benchmark::DoNotOptimize(o);
        (o->*fn)();
    };
    for (auto _ : state) {
        for (PlainBase* o : objs) call(o, &PlainBase::plainFixed);
        for (PlainBase* o : objs) call(o, &PlainBase::plainUpdate);
        for (PlainBase* o : objs) call(o, &PlainBase::plainLate);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

void BM_DelayedCalls100k(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    Scene* s = engine.newScene();
    std::vector<Spinner*> owners;
    for (int i = 0; i < 100; ++i) owners.push_back(s->createObject("O")->addComponent<Spinner>());
    engine.runFrames(1);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) owners[i % 100]->invoke(&Spinner::Tick, 0.01f * (i % 50));
        engine.runFrames(60);  // all are due within 0.5 s
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DelayedCalls100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace longshot
