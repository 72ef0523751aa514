/*
 * Drives Input through fed device events, injections, virtual buttons and held axes, and reads
 * back keys, buttons, axes, pointer and touches. Fed events and injections take effect when
 * engine.frame() polls them, so tests feed first, step a frame and then read. Down and up edges
 * last for one frame. Held axes are the exception, as their changes are read at once without a
 * frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/input/input.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"

using namespace longshot;

namespace {

// `input` refers to the service that belongs to `engine`, so the engine has to be declared first.
struct InputFixture : ::testing::Test {
    Engine engine;
    Input& input = Input::of(engine);
    void SetUp() override { engine.newScene(); }
    // "D" down, "H" held, "U" up, "-" nothing: one letter per frame.
    std::string keyTrace(const char* key, int frames) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            engine.frame();
            // "T" stands for a press and a release seen in the same frame. The edges are tested
            // before the held state, because a key also reads as held in the frame it goes down.
            out += input.getKeyDown(key) ? (input.getKeyUp(key) ? "T" : "D") : input.getKeyUp(key) ? "U" : input.getKey(key) ? "H" : "-";
        }
        return out;
    }
};

}  // namespace

TEST_F(InputFixture, InjectedKeyGoesDownIsHeldAndComesUp) {
    // An injection of 3 frames reads down once, held twice and up on the fourth frame; 0 frames
    // behaves like 1. The trailing dashes show that nothing repeats, and leave the key up for the
    // next case.
    struct Case {
        int frames;
        const char* trace;
    } cases[] = {{1, "DU--"}, {3, "DHHU--"}, {0, "DU--"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(input.injectKey("Escape", c.frames));
        EXPECT_EQ(keyTrace("Escape", static_cast<int>(std::string(c.trace).size())), c.trace) << c.frames << " frames";
    }
}

TEST_F(InputFixture, KeyNamesAreSpelledFreely) {
    input.injectKey("left shift", 2);
    engine.frame();
    EXPECT_TRUE(input.getKey("Left Shift"));
    EXPECT_TRUE(input.getKey("LeftShift"));
    EXPECT_TRUE(input.getKeyDown("left_shift"));
    EXPECT_FALSE(input.getKey("Right Shift"));
    EXPECT_EQ(Input::canonicalKey("mouse 0"), "Mouse0");
    EXPECT_EQ(Input::canonicalKey("enter"), "Return");
    EXPECT_FALSE(input.injectKey("Hyper", 1));  // unknown: refused, so a scenario step can fail
}

TEST_F(InputFixture, PressAndReleaseBetweenTwoFramesIsNotLost) {
    engine.frame();
    input.feedKey("Space", true);
    input.feedKey("Space", false);
    // Both edges appear in the one frame after the feed, and the next frame is empty again.
    EXPECT_EQ(keyTrace("Space", 2), "T-");
    EXPECT_FALSE(input.getButton("Jump"));
    input.feedKey("Space", true);
    input.feedKey("Space", false);
    engine.frame();
    EXPECT_TRUE(input.getButtonDown("Jump"));
}

TEST_F(InputFixture, VirtualButtonsFollowAnyBoundKey) {
    input.feedPointerButton(0, true);
    engine.frame();
    EXPECT_TRUE(input.getButtonDown("Fire1"));
    input.feedKey("Left Ctrl", true);  // a second binding while the first holds: no new press
    engine.frame();
    EXPECT_TRUE(input.getButton("Fire1"));
    EXPECT_FALSE(input.getButtonDown("Fire1"));
    // Ctrl is still down, so the button stays held. It reports its release only when the last of
    // its bound keys comes up.
    input.feedPointerButton(0, false);
    engine.frame();
    EXPECT_TRUE(input.getButton("Fire1"));
    EXPECT_FALSE(input.getButtonUp("Fire1"));
    input.feedKey("Left Ctrl", false);
    engine.frame();
    EXPECT_TRUE(input.getButtonUp("Fire1"));

    ASSERT_TRUE(input.injectKey("Jump", 2));  // a virtual button can be injected by name
    engine.frame();
    EXPECT_TRUE(input.getButtonDown("Jump"));
    engine.frame();
    EXPECT_TRUE(input.getButton("Jump"));
    engine.frame();
    EXPECT_TRUE(input.getButtonUp("Jump"));

    input.setVirtualButton("Fire2", true);  // the touch controls' button
    engine.frame();
    EXPECT_TRUE(input.getButtonDown("Fire2"));
}

TEST_F(InputFixture, AxesFromKeysInjectionsAndTheTouchControls) {
    input.feedKey("D", true);
    engine.frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 1);
    // D gives +1 and Left gives -1 on the same axis, so together they cancel to 0.
    input.feedKey("Left", true);
    engine.frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 0);

    ASSERT_TRUE(input.injectAxis("Mouse X", 0.5f, 10));
    int frames = 0;
    // Runs 5 frames longer than the injection, to show that the value is there for exactly 10
    // frames and then falls back to 0.
    for (int i = 0; i < 15; ++i) {
        engine.frame();
        if (input.getAxis("Mouse X") == 0.5f) ++frames;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(input.getAxis("Mouse X"), 0);

    input.setAxis("Vertical", -0.25f);
    engine.frame();
    EXPECT_EQ(input.getAxis("Vertical"), -0.25f);
    // A set value stays until it is changed. Setting 0 gives the axis back to the keys, so W can
    // drive it to 1.
    input.setAxis("Vertical", 0);
    input.feedKey("W", true);
    engine.frame();
    EXPECT_EQ(input.getAxis("Vertical"), 1);

    // Each scroll step counts 0.1, so -2 reads as -0.2 for one frame. The two spellings of the
    // axis name below mean the same axis.
    input.feedScroll(-2);
    engine.frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Scroll Wheel"), -0.2f);
    engine.frame();
    EXPECT_EQ(input.getAxis("Mouse ScrollWheel"), 0);
    EXPECT_FALSE(input.injectAxis("Throttle", 1, 1));
}

TEST_F(InputFixture, AHeldAxisKeepsItsValueEvenZeroUntilReleased) {
    input.feedPointerMove({100, 100});
    engine.frame();
    input.holdAxis("Mouse X", 0);
    input.feedPointerMove({130, 100});
    engine.frame();
    EXPECT_EQ(input.getAxis("Mouse X"), 0);  // the pointer's motion is held off
    EXPECT_EQ(input.pointerDelta(), Vec2(30, 0));

    input.holdAxis("mouse x", 0.5f);  // read at once, without waiting for a poll
    EXPECT_EQ(input.getAxis("Mouse X"), 0.5f);
    ASSERT_TRUE(input.injectAxis("Mouse X", 2, 1));
    engine.frame();
    EXPECT_EQ(input.getAxis("Mouse X"), 2);  // an injection still wins
    engine.frame();
    EXPECT_EQ(input.getAxis("Mouse X"), 0.5f);
    // Stored beneath the hold: it does not show now, but appears as soon as the axis is released.
    input.setAxis("Mouse X", 1);
    EXPECT_EQ(input.getAxis("Mouse X"), 0.5f);  // a hold is above a set value
    input.releaseAxis("Mouse X");
    EXPECT_EQ(input.getAxis("Mouse X"), 1);
    input.setAxis("Mouse X", 0);
    // The pointer was last at x 130, so it moves 20, which at 0.1 per unit reads as 2.
    input.feedPointerMove({150, 100});
    engine.frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 2);  // the device's again
    input.releaseAxis("Mouse X");                  // releasing what is not held changes nothing
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 2);

    log::clearJournal();
    input.holdAxis("Rudder", 1);
    EXPECT_EQ(log::countLines("Rudder"), 1);
}

TEST_F(InputFixture, PointerMotionDrivesMouseAxesButAPressJumpDoesNot) {
    // The first move only gives the pointer a known place, from which the next one is measured.
    // From (100, 100) to (130, 90) the delta is (30, -10), and the axes read a tenth of it.
    input.feedPointerMove({100, 100});
    engine.frame();
    input.feedPointerMove({130, 90});
    engine.frame();
    EXPECT_EQ(input.pointerDelta(), Vec2(30, -10));
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 3);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), -1);

    // The pointer jumps from (130, 90) to (500, 400). Counted as motion this would swing the view
    // by 37 on Mouse X, so a press must leave the axis at 0.
    input.injectPointerPress({500, 400}, 2);
    engine.frame();
    EXPECT_TRUE(input.pointerDown());
    EXPECT_TRUE(input.getKeyDown("Mouse0"));
    EXPECT_EQ(input.pointerPosition(), Vec2(500, 400));
    EXPECT_EQ(input.getAxis("Mouse X"), 0);
    engine.frame();
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_FALSE(input.pointerDown());
    engine.frame();
    EXPECT_TRUE(input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
}

TEST_F(InputFixture, TouchesPassThroughTheirPhases) {
    input.feedTouch(7, TouchPhase::Began, {10, 10});
    engine.frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0)->phase, TouchPhase::Began);
    EXPECT_TRUE(input.pointerDown());  // the first touch is the primary pointer
    EXPECT_EQ(input.primaryTouchId(), 7);

    // No new event arrived for the finger, so its phase moves on from Began by itself.
    engine.frame();
    EXPECT_EQ(input.touch(0)->phase, TouchPhase::Stationary);

    input.feedTouch(7, TouchPhase::Moved, {14, 13});
    input.feedTouch(9, TouchPhase::Began, {300, 300});
    engine.frame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.touch(0)->phase, TouchPhase::Moved);
    EXPECT_EQ(input.touch(0)->deltaPosition, Vec2(4, 3));
    EXPECT_EQ(input.pointerPosition(), Vec2(14, 13));  // the second finger does not move the pointer
    EXPECT_EQ(input.pointerDelta(), Vec2(4, 3));

    input.feedTouch(7, TouchPhase::Ended, {14, 13});
    engine.frame();
    EXPECT_EQ(input.touch(0)->phase, TouchPhase::Ended);
    EXPECT_TRUE(input.pointerUp());
    EXPECT_EQ(input.primaryTouchId(), 7);  // its last motion is still this frame's pointer delta
    // An ended touch stays listed for the frame that reports its end and is dropped on the next.
    // The finger with id 9 then moves up to index 0.
    engine.frame();
    EXPECT_EQ(input.primaryTouchId(), -1);  // the finger left down does not take over
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0)->id, 9);
    EXPECT_FALSE(input.pointerHeld());
}

namespace {
// Feeds its key from inside the second pump, so a test can tell in which frame an event from the
// back end becomes visible.
struct ScriptedBackEnd : InputBackEnd {
    int pumps = 0;
    bool confined = false;
    void pumpEvents(Input& in) override {
        if (++pumps == 2) in.feedKey("A", true);
    }
    void setPointerConfined(bool c) override { confined = c; }
};
}  // namespace

TEST_F(InputFixture, BackEndFeedsEventsAtTheStartOfEachFrame) {
    auto owned = std::make_unique<ScriptedBackEnd>();
    // Ownership passes to the input below, so this plain pointer is kept to look at the back end
    // afterwards.
    ScriptedBackEnd* be = owned.get();
    input.setBackEnd(std::move(owned));
    engine.frame();
    EXPECT_FALSE(input.getKey("A"));
    engine.frame();
    EXPECT_TRUE(input.getKeyDown("A"));
    input.setPointerConfined(true);
    EXPECT_TRUE(be->confined);
    EXPECT_TRUE(input.pointerConfined());
}

TEST_F(InputFixture, UnknownNamesReadAsNothingAndAreLoggedOnce) {
    log::clearJournal();
    // Asked twice on purpose: the journal must still hold a single line for the name.
    EXPECT_FALSE(input.getKey("Bogus Key"));
    EXPECT_FALSE(input.getKey("Bogus Key"));
    EXPECT_EQ(input.getAxis("Bogus Axis"), 0);
    EXPECT_FALSE(input.getButton("Bogus Button"));
    EXPECT_EQ(log::countLines("Bogus Key"), 1);
    EXPECT_EQ(log::countLines("Bogus Axis"), 1);
}
