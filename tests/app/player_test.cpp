/*
 * Runs runLoop with a headless player and checks that it ends on whichever comes first: a frame
 * limit, a time limit, a quit from the game or a stop flag. LoopProbe sits in the scene, counts
 * its updates and fires a hook on a chosen one, so the returned frame count can be held against
 * the updates that took place. A last test checks the clock of a paced run.
 */
#include "app/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/runtime/registry.h"

namespace longshot {
namespace {

// Calls a hook on its nth update, to end a run from inside the game.
class LoopProbe : public Behaviour {
public:
    int updates = 0;
    int at = -1;
    std::function<void()> hook;

protected:
    void update() override {
        // The count goes up before the comparison, so at counts from 1 and -1 matches no update.
        if (++updates == at && hook) hook();
    }
};

LONGSHOT_REGISTER(PlayerTestTypes) { registerComponent<LoopProbe, Behaviour>("LoopProbe"); }

struct LoopCase {
    const char* name;
    RunLimits limits;
    float dt;
    int endAt;      // update on which the probe ends the run, -1 never
    bool byQuit;    // the game quits (else a signal sets the stop flag)
    std::int64_t frames;
};

class RunLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(RunLoop, EndsAtTheFirstOfLimitQuitOrStop) {
    const LoopCase& c = GetParam();
    EngineOptions options;
    options.fixedDelta = c.dt;
    Engine engine(std::move(options));
    auto* probe = engine.newScene()->createObject("Probe")->addComponent<LoopProbe>();
    std::atomic<bool> stop{false};
    probe->at = c.endAt;
    // The hook holds references to locals of this test, so it must not be called after the test
    // body ends.
    probe->hook = [&] {
        if (c.byQuit) engine.requestQuit();
        else stop = true;
    };
    HeadlessPlayer player(c.dt, false);
    EXPECT_EQ(runLoop(engine, player, c.limits, stop), c.frames);
    EXPECT_EQ(probe->updates, c.frames);
}

// A time limit becomes whole frames, rounded up: 1.0 / 0.02 is 50, and 0.11 / 0.05 is 2.2, so 3.
// The frame in which the quit or stop comes is still counted.
INSTANTIATE_TEST_SUITE_P(
    Limits, RunLoop,
    ::testing::Values(LoopCase{"Frames", {7, std::nullopt}, 0.02f, -1, false, 7},
                      LoopCase{"ZeroFrames", {0, std::nullopt}, 0.02f, -1, false, 0},
                      LoopCase{"SecondsAtDefaultDelta", {std::nullopt, 1.0}, 0.02f, -1, false, 50},
                      LoopCase{"SecondsRoundUp", {std::nullopt, 0.11}, 0.05f, -1, false, 3},
                      LoopCase{"QuitBeforeLimit", {100, std::nullopt}, 0.02f, 4, true, 4},
                      LoopCase{"StopBeforeLimit", {100, std::nullopt}, 0.02f, 6, false, 6},
                      LoopCase{"QuitWithoutLimit", {}, 0.02f, 9, true, 9},
                      LoopCase{"StopWithoutLimit", {}, 0.02f, 3, false, 3}),
    [](const auto& info) { return info.param.name; });

TEST(HeadlessPlayer, PacedRunsKeepTheFixedDelta) {
    Engine engine;
    HeadlessPlayer player(0.001f, true);
    std::atomic<bool> stop{false};
    RunLimits limits;
    limits.frames = 5;
    EXPECT_EQ(runLoop(engine, player, limits, stop), 5);
    // Five frames of 0.001 s make 0.005 s.
    EXPECT_NEAR(engine.clock().realTime(), 0.005, 1e-6);
}

}  // namespace
}  // namespace longshot
