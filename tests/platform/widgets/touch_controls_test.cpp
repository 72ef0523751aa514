#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/input.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/widgets/touch_controls.h"

namespace longshot {
namespace {

// On a 1280×720 screen at one pixel per unit: the look area fills the screen, the stick's base
// (radius 100) sits at (150, 150), the fire button at (1130, 150), the jump button at (1130, 400).
class TouchControlsTest : public ::testing::Test {
protected:
    Engine engine;
    Scene& scene = *engine.newScene();
    Input& input = Input::of(engine);
    SceneObject& canvas = *scene.createObject("Canvas");
    SceneObject& root = *scene.createObject("Controls", &canvas);
    TouchControls& controls = *root.addComponent<TouchControls>();
    SceneObject& look = widget("Look", {640, 360}, {1280, 720});
    SceneObject& stick = widget("Stick", {150, 150}, {200, 200});
    SceneObject& fire = widget("Fire", {1130, 150}, {120, 120});
    SceneObject& jump = widget("Jump", {1130, 400}, {120, 120});

    static constexpr Vec2 kStick{150, 150};
    static constexpr Vec2 kFire{1130, 150};
    static constexpr Vec2 kLookRest{640, 400};

    void SetUp() override {
        Canvas* c = canvas.addComponent<Canvas>();
        c->scaleMode = CanvasScaleMode::ConstantPixelSize;
        fire.addComponent<UiButton>();
        controls.lookArea = look.getComponent<UiRect>();
        controls.stick = stick.getComponent<UiRect>();
        controls.fireButton = &fire;
        controls.jumpButton = &jump;
    }

    SceneObject& widget(const char* name, Vec2 centre, Vec2 size) {
        SceneObject* o = scene.createObject(name, &root);
        UiRect* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = centre;
        r->sizeDelta = size;
        o->addComponent<UiImage>();
        return *o;
    }
    Vec2 axes(const char* x, const char* y) const { return {input.getAxis(x), input.getAxis(y)}; }
    // What the rig's input state reads for its fire binding.
    bool fireSeenByRig() const { return input.getKey(controls.fireKey) && input.getButton("Fire1"); }
};

TEST_F(TouchControlsTest, DraggingTheLookAreaGivesMouseAxesForThatFrame) {
    input.feedTouch(1, TouchPhase::Began, {640, 400});
    engine.frame();
    EXPECT_EQ(axes("Mouse X", "Mouse Y"), Vec2(0, 0));
    input.feedTouch(1, TouchPhase::Moved, {670, 390});
    engine.frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 3);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), -1);
    EXPECT_EQ(controls.look(), Vec2(3, -1));
    engine.frame();  // the finger rests
    EXPECT_EQ(axes("Mouse X", "Mouse Y"), Vec2(0, 0));

    controls.lookSensitivity = 2;
    input.feedTouch(1, TouchPhase::Moved, {660, 390});
    input.feedTouch(1, TouchPhase::Ended, {660, 400});  // the last motion still counts
    engine.frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), -2);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), 2);
}

TEST_F(TouchControlsTest, TheStickGivesHorizontalAndVertical) {
    const struct {
        Vec2 offset;  // from the base's centre, pixels
        Vec2 axes;
    } cases[] = {
        {{50, 0}, {0.5f, 0}},
        {{0, -100}, {0, -1}},
        {{0, -300}, {0, -1}},                     // held at the rim
        {{60, 80}, {0.6f, 0.8f}},
        {{300, 400}, {0.6f, 0.8f}},               // beyond the rim along the same line
        {{5, 5}, {0, 0}},                         // inside the dead zone
    };
    input.feedTouch(7, TouchPhase::Began, kStick);
    engine.frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y);
        input.feedTouch(7, TouchPhase::Moved, kStick + c.offset);
        engine.frame();
        EXPECT_NEAR(input.getAxis("Horizontal"), c.axes.x, 1e-5f);
        EXPECT_NEAR(input.getAxis("Vertical"), c.axes.y, 1e-5f);
        // Steering is not looking.
        EXPECT_EQ(controls.look(), Vec2(0, 0));
    }
    input.feedTouch(7, TouchPhase::Ended, kStick + Vec2(50, 0));
    engine.frame();
    EXPECT_EQ(axes("Horizontal", "Vertical"), Vec2(0, 0));
}

// The first finger down is also the device's pointer, whose motion reads as "Mouse X" / "Mouse Y";
// when that finger steers or presses a button, the view must not turn with it.
TEST_F(TouchControlsTest, APrimaryFingerOffTheLookAreaDoesNotTurnTheView) {
    const struct {
        const char* name;
        Vec2 first;                // lands first: the primary pointer
        const Vec2* second;        // lands after it and rests, if any
        Vec2 step;                 // how far the first finger moves each frame
    } cases[] = {
        {"stick alone", kStick, nullptr, {30, 20}},
        {"stick with a resting look finger", kStick, &kLookRest, {30, 20}},
        {"fire button, sliding off", kFire, nullptr, {-60, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.feedTouch(1, TouchPhase::Began, c.first);
        if (c.second) input.feedTouch(2, TouchPhase::Began, *c.second);
        engine.frame();
        Vec2 at = c.first;
        for (int i = 0; i < 3; ++i) {
            at += c.step;
            input.feedTouch(1, TouchPhase::Moved, at);
            engine.frame();
            ASSERT_EQ(input.pointerDelta(), c.step);  // the device does see the motion
            EXPECT_EQ(axes("Mouse X", "Mouse Y"), Vec2(0, 0));
        }
        // The last motion comes with the lift, in the same frame.
        input.feedTouch(1, TouchPhase::Moved, at + c.step);
        input.feedTouch(1, TouchPhase::Ended, at + c.step);
        if (c.second) input.feedTouch(2, TouchPhase::Ended, *c.second);
        engine.frame();
        EXPECT_EQ(axes("Mouse X", "Mouse Y"), Vec2(0, 0));
        engine.frame();
    }
    // With no finger on the controls the axes are the device's again: a desktop mouse looks.
    input.feedPointerMove({500, 500});
    engine.frame();
    input.feedPointerMove({520, 490});
    engine.frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 2);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), -1);
}

// A game pad feeds its sticks through Input::setAxis: shown controls with no finger down leave
// them alone, and a finger on the stick takes over only while it is down.
TEST_F(TouchControlsTest, SetAxesSurviveTheControlsUntilAFingerSteers) {
    input.setAxis("Horizontal", 0.7f);
    input.setAxis("Mouse X", 0.4f);
    engine.frame();
    EXPECT_EQ(axes("Horizontal", "Mouse X"), Vec2(0.7f, 0.4f));
    input.feedTouch(1, TouchPhase::Began, kStick + Vec2(0, 50));
    engine.frame();
    EXPECT_EQ(axes("Horizontal", "Mouse X"), Vec2(0, 0));
    input.feedTouch(1, TouchPhase::Ended, kStick + Vec2(0, 50));
    engine.runFrames(2);
    EXPECT_EQ(axes("Horizontal", "Mouse X"), Vec2(0.7f, 0.4f));
}

TEST_F(TouchControlsTest, AFireButtonPressShowsAsFireHeld) {
    input.feedTouch(3, TouchPhase::Began, kFire);
    engine.frame();
    EXPECT_TRUE(controls.held(TouchAction::Fire));
    EXPECT_TRUE(controls.pressed(TouchAction::Fire));
    engine.frame();
    EXPECT_TRUE(fireSeenByRig());
    EXPECT_TRUE(input.getKeyDown(controls.fireKey));
    EXPECT_FALSE(controls.pressed(TouchAction::Fire));
    engine.runFrames(5);
    EXPECT_TRUE(fireSeenByRig());
    EXPECT_FALSE(controls.held(TouchAction::Jump));

    input.feedTouch(3, TouchPhase::Ended, kFire);
    engine.frame();
    EXPECT_FALSE(controls.held(TouchAction::Fire));
    engine.frame();
    EXPECT_FALSE(fireSeenByRig());
    EXPECT_TRUE(input.getKeyUp(controls.fireKey));
}

TEST_F(TouchControlsTest, ATapBetweenTwoFramesStillPresses) {
    input.feedTouch(4, TouchPhase::Began, {1130, 400});
    input.feedTouch(4, TouchPhase::Ended, {1130, 400});
    engine.frame();
    EXPECT_TRUE(controls.pressed(TouchAction::Jump));
    EXPECT_FALSE(controls.held(TouchAction::Jump));
    engine.frame();
    EXPECT_TRUE(input.getKeyDown("Space"));
    EXPECT_TRUE(input.getButtonDown("Jump"));
}

TEST_F(TouchControlsTest, StickLookAndFireWorkTogether) {
    input.feedTouch(1, TouchPhase::Began, kStick);
    input.feedTouch(2, TouchPhase::Began, {640, 400});
    input.feedTouch(3, TouchPhase::Began, kFire);
    engine.frame();
    input.feedTouch(1, TouchPhase::Moved, kStick + Vec2(0, 100));
    input.feedTouch(2, TouchPhase::Moved, {650, 400});
    engine.frame();
    EXPECT_EQ(axes("Horizontal", "Vertical"), Vec2(0, 1));
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 1);
    EXPECT_TRUE(fireSeenByRig());
    // Sliding off the button keeps it held until the finger lifts.
    input.feedTouch(3, TouchPhase::Moved, {900, 500});
    engine.runFrames(2);
    EXPECT_TRUE(fireSeenByRig());
}

TEST_F(TouchControlsTest, HidingTheGroupStopsInputAndLetsGoOfWhatWasHeld) {
    auto* group = root.getComponent<CanvasGroupManager>();
    ASSERT_NE(group, nullptr);
    input.feedTouch(1, TouchPhase::Began, kStick + Vec2(50, 0));
    input.feedTouch(3, TouchPhase::Began, kFire);
    engine.runFrames(2);
    ASSERT_TRUE(fireSeenByRig());
    ASSERT_EQ(input.getAxis("Horizontal"), 0.5f);

    group->DeactiveGroup();
    engine.frame();
    EXPECT_FALSE(controls.shown());
    EXPECT_EQ(input.getAxis("Horizontal"), 0);
    EXPECT_FALSE(controls.held(TouchAction::Fire));
    engine.frame();
    EXPECT_FALSE(fireSeenByRig());

    // New fingers on hidden controls do nothing.
    input.feedTouch(1, TouchPhase::Ended, kStick);
    input.feedTouch(3, TouchPhase::Ended, kFire);
    engine.frame();
    input.feedTouch(5, TouchPhase::Began, kFire);
    input.feedTouch(6, TouchPhase::Began, {640, 400});
    engine.frame();
    input.feedTouch(6, TouchPhase::Moved, {700, 400});
    engine.frame();
    EXPECT_FALSE(controls.held(TouchAction::Fire));
    EXPECT_EQ(controls.look(), Vec2(0, 0));
    EXPECT_FALSE(input.getKey(controls.fireKey));

    // Shown again, the controls take fingers that land from then on.
    group->ActivateGroup();
    input.feedTouch(5, TouchPhase::Ended, kFire);
    input.feedTouch(6, TouchPhase::Ended, {700, 400});
    engine.frame();
    input.feedTouch(8, TouchPhase::Began, kFire);
    engine.frame();
    EXPECT_TRUE(controls.held(TouchAction::Fire));
}

TEST_F(TouchControlsTest, DisablingOrCoveringTheControlsStopsInput) {
    input.feedTouch(3, TouchPhase::Began, kFire);
    engine.runFrames(2);
    ASSERT_TRUE(fireSeenByRig());
    controls.setEnabled(false);
    engine.frame();
    EXPECT_FALSE(input.getKey(controls.fireKey));
    controls.setEnabled(true);
    input.feedTouch(3, TouchPhase::Ended, kFire);
    engine.frame();

    // A panel drawn over the controls takes the finger.
    SceneObject& over = *scene.createObject("Pause");
    over.addComponent<Canvas>()->sortingOrder = 5;
    SceneObject& panel = *scene.createObject("Panel", &over);
    UiRect* r = panel.addComponent<UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    panel.addComponent<UiImage>();
    input.feedTouch(4, TouchPhase::Began, kFire);
    engine.runFrames(2);
    EXPECT_FALSE(controls.held(TouchAction::Fire));
    EXPECT_FALSE(input.getKey(controls.fireKey));
}

TEST_F(TouchControlsTest, TheWeaponSwitchButtonRunsItsList) {
    SceneObject& sw = widget("Switch", {1000, 600}, {80, 80});
    controls.switchWeaponButton = &sw;
    int switched = 0;
    controls.onSwitchWeapon.addListener([&] { ++switched; });
    input.feedTouch(9, TouchPhase::Began, {1000, 600});
    engine.runFrames(5);
    EXPECT_EQ(switched, 1);
}

}  // namespace
}  // namespace longshot
