/*
 * Tests delayed calls, coroutine sequences, the clock and the random generator. The fixture steps
 * an engine by hand, and the Timed component logs what ran and in which frame, so the tests can
 * compare exact frame numbers instead of waiting on a real clock. Frame 1 has already run when a
 * test body begins, which shifts each expected frame by one.
 */
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

class Timed : public Behaviour {
public:
    std::vector<std::string> events;
    // Raised by both Fire and Unregistered, so a test that uses both must know which call it has
    // cancelled.
    int fired = 0;
    int rescheduled = 0;

    void Fire() { events.push_back("fire@" + std::to_string(engine().clock().frameCount())); ++fired; }
    void Again() {
        ++rescheduled;
        invoke(&Timed::Again, 0.0f);
    }
    void Unregistered() { ++fired; }

    Sequence scaled(float s) {
        events.push_back("scaled-begin");
        co_await waitSeconds(s);
        events.push_back("scaled-end@" + std::to_string(engine().clock().frameCount()));
    }
    Sequence real(float s) {
        events.push_back("real-begin");
        co_await waitRealSeconds(s);
        events.push_back("real-end@" + std::to_string(engine().clock().frameCount()));
    }
    // The tag is taken by value because the coroutine keeps its own copy across suspensions; a
    // reference to the caller's temporary string would dangle after the first co_await.
    Sequence frames(std::string tag, int n) {
        for (int i = 0; i < n; ++i) {
            events.push_back(tag + std::to_string(i));
            co_await nextFrame();
        }
    }
    // Suspends once before throwing, so the exception comes up while the engine runs a frame and
    // not inside startSequence.
    Sequence failing() {
        co_await nextFrame();
        throw std::runtime_error("sequence broke");
    }
};

// Registration is what lets "Fire" be used as a string. Unregistered is left out on purpose of the
// list, so it can be reached by member pointer only.
LONGSHOT_REGISTER(TimingTimed) {
    registerComponent<Timed, Behaviour>("TimingTimed").op("Fire", &Timed::Fire).op("Again", &Timed::Again);
}

struct TimingTest : ::testing::Test {
    void SetUp() override {
        log::setQuiet(true);
        obj = engine.newScene()->createObject("T");
        t = obj->addComponent<Timed>();
        engine.runFrames(1);  // frame 1: started
    }
    Engine engine;  // 0.02 s frames
    SceneObject* obj = nullptr;
    Timed* t = nullptr;
};

TEST_F(TimingTest, DelayedCallFiresAfterItsDelayInScaledTime) {
    // 0.1 s is five frames of 0.02 s. Counting from frame 1, nothing has fired by frame 5 and the
    // call runs in frame 6.
    t->invoke(&Timed::Fire, 0.1f);
    EXPECT_TRUE(t->isInvoking(&Timed::Fire));
    EXPECT_TRUE(t->isInvoking("Fire")) << "member pointers are named by the registry";
    engine.runFrames(4);
    EXPECT_EQ(t->fired, 0);
    engine.runFrames(1);
    EXPECT_EQ(t->events, (std::vector<std::string>{"fire@6"}));
    EXPECT_FALSE(t->isInvoking());
}

TEST_F(TimingTest, DelayedCallsStopWhileTimeScaleIsZeroAndSurviveDeactivation) {
    t->invoke("Fire", 0.1f);
    engine.clock().timeScale = 0;
    // Fifty frames are 1 s of real time, ten times the delay, so a call counting real time would
    // have fired here.
    engine.runFrames(50);
    EXPECT_EQ(t->fired, 0);
    engine.clock().timeScale = 1;
    obj->setActive(false);
    engine.runFrames(5);
    EXPECT_EQ(t->fired, 1) << "pending calls survive deactivation";
}

TEST_F(TimingTest, CancelAndComponentDestructionEndPendingCalls) {
    t->invoke(&Timed::Fire, 0.05f);
    t->invoke(&Timed::Unregistered, 0.05f);
    EXPECT_TRUE(t->isInvoking(&Timed::Unregistered));
    t->cancelInvoke(&Timed::Fire);
    EXPECT_FALSE(t->isInvoking(&Timed::Fire));
    engine.runFrames(5);
    // The single count comes from Unregistered, which shows that cancelling one method leaves the
    // other's call pending.
    EXPECT_EQ(t->fired, 1);
    t->invoke(&Timed::Fire, 0.05f);
    obj->destroy();
    engine.runFrames(10);
    EXPECT_EQ(engine.pendingCallCount(), 0u);
}

TEST_F(TimingTest, CancelledLongDelaysDoNotPileUpInTheQueue) {
    for (int i = 0; i < 10000; ++i) {
        t->invoke(&Timed::Fire, 3600.0f);
        t->cancelInvoke(&Timed::Fire);
    }
    EXPECT_EQ(engine.pendingCallCount(), 0u);
    // Cancelled entries may stay queued for a while, so the queue need not be empty, but it must
    // stay far below the 10000 calls made.
    EXPECT_LT(engine.queuedCallCount(), 1000u);
    t->invoke(&Timed::Fire, 0.02f);
    engine.runFrames(2);
    EXPECT_EQ(t->fired, 1) << "live calls survive the pruning";
}

TEST_F(TimingTest, ZeroDelayRescheduleRunsOncePerFrame) {
    t->invoke(&Timed::Again, 0.0f);
    engine.runFrames(3);
    // A call queued with zero delay while calls are running must wait for the next frame;
    // otherwise Again would keep requeueing itself within one frame.
    EXPECT_EQ(t->rescheduled, 3);
}

TEST_F(TimingTest, ScaledWaitFreezesAtTimeScaleZeroRealWaitDoesNot) {
    t->startSequence("s", t->scaled(0.1f));
    t->startSequence("r", t->real(0.1f));
    EXPECT_EQ(t->events, (std::vector<std::string>{"scaled-begin", "real-begin"})) << "the first step runs at once";
    engine.clock().timeScale = 0;
    engine.runFrames(10);
    EXPECT_EQ(t->events.size(), 3u);
    EXPECT_EQ(t->events[2], "real-end@6");
    engine.clock().timeScale = 1;
    engine.runFrames(5);
    // Frames are still counted while scaled time stands still: the frozen run ends at frame 11,
    // and the full 0.1 s wait then takes five more, giving 16.
    EXPECT_EQ(t->events.back(), "scaled-end@16");
}

TEST_F(TimingTest, StopByNameEndsEverySequenceOfThatName) {
    t->startSequence("a", t->frames("a", 10));
    t->startSequence("a", t->frames("b", 10));
    t->startSequence("c", t->frames("c", 10));
    engine.runFrames(1);
    t->stopSequence("a");
    EXPECT_FALSE(t->sequenceRunning("a"));
    EXPECT_TRUE(t->sequenceRunning("c"));
    engine.runFrames(2);
    // Each sequence logs step 0 on starting and step 1 in the first frame. After the stop only "c"
    // goes on, adding c2 and c3.
    EXPECT_EQ(t->events, (std::vector<std::string>{"a0", "b0", "c0", "a1", "b1", "c1", "c2", "c3"}));
}

TEST_F(TimingTest, SequencesEndOnDeactivationAndDestruction) {
    t->startSequence("a", t->frames("a", 10));
    obj->setActive(false);
    obj->setActive(true);
    engine.runFrames(3);
    // Reactivating the object does not resume the sequence, so a0 from the immediate first step
    // remains the only event.
    EXPECT_EQ(t->events, (std::vector<std::string>{"a0"}));
    t->startSequence("b", t->frames("b", 10));
    obj->destroy();
    engine.runFrames(3);
    EXPECT_EQ(engine.runningSequenceCount(), 0u);
}

TEST_F(TimingTest, FailingSequenceIsLoggedAndEnds) {
    log::clearJournal();
    t->startSequence("f", t->failing());
    engine.runFrames(2);
    // The throw comes in the first of the two frames; the second shows that the failure is not
    // logged again.
    EXPECT_EQ(log::countLines("sequence broke"), 1);
    EXPECT_FALSE(t->sequenceRunning("f"));
}

TEST(ClockTest, RealDeltaIsClampedAndFixedStepsFollowScaledTime) {
    Clock c;
    c.advance(0.5f);
    EXPECT_FLOAT_EQ(c.realDeltaTime(), 0.1f);
    int steps = 0;
    while (c.takeFixedStep()) ++steps;
    EXPECT_EQ(steps, 5);
    c.timeScale = 0.5f;
    c.advance(0.04f);
    EXPECT_FLOAT_EQ(c.deltaTime(), 0.02f);
    steps = 0;
    while (c.takeFixedStep()) ++steps;
    EXPECT_EQ(steps, 1);
    c.timeScale = 0;
    c.advance(0.04f);
    EXPECT_FALSE(c.takeFixedStep());
    // Real time adds up the clamped steps, 0.1 + 0.04 + 0.04 = 0.18. Scaled time adds 0.1 + 0.02 +
    // 0 = 0.12.
    EXPECT_NEAR(c.realTime(), 0.18, 1e-6);
    EXPECT_NEAR(c.time(), 0.12, 1e-6);
}

TEST(RandomTest, SeededRunsRepeatAndRangesHoldTheirBounds) {
    Random a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        const float x = a.range(-2.0f, 3.0f);
        EXPECT_EQ(x, b.range(-2.0f, 3.0f));
        EXPECT_GE(x, -2.0f);
        EXPECT_LE(x, 3.0f);
        const int k = a.rangeInt(0, 3);
        // The result is dropped, but the draw keeps b in step with a for the next comparison.
        b.rangeInt(0, 3);
        EXPECT_TRUE(k >= 0 && k < 3);
    }
    EXPECT_EQ(a.range(4.0f, 4.0f), 4.0f);
    // The upper bound of rangeInt is normally excluded, yet an empty range returns the bound
    // itself.
    EXPECT_EQ(a.rangeInt(5, 5), 5);
}

}  // namespace
}  // namespace longshot
