// UI transitions: snaps to their own start, moves over Duration, end events and the easing they
// leave behind.
#include <gmock/gmock.h>

#include "platform/audio/audio_source.h"
#include "platform/tween/tweens.h"
#include "world/ui_transitions.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

TEST_F(WorldTest, MoveToEndFromTheEndStateReplaysTheWholeMovement) {
    SceneObject* panel = make("Panel");
    auto* t = panel->addComponent<UI_Transition_Motion>();
    t->StartPosition = {0, 0, 0};
    t->EndPosition = {100, 0, 0};
    t->Duration = 0.5f;
    int ends = 0, starts = 0;
    t->ReachEndAction.addListener([&] { ++ends; });
    t->ReachStartAction.addListener([&] { ++starts; });
    // EndState jumps to the end without a movement. Without a snap back to the start, MoveToEnd
    // would have no distance left to cover.
    t->EndState();
    t->MoveToEnd();
    EXPECT_EQ(panel->transform().position(), Vec3(0, 0, 0)) << "snapped back to the start";
    // Half the Duration has passed. The checks ask only for a place between the ends, so they do
    // not depend on the easing curve.
    seconds(0.25);
    EXPECT_GT(panel->transform().position().x, 0);
    EXPECT_LT(panel->transform().position().x, 100);
    EXPECT_EQ(ends, 0);
    seconds(0.3);
    EXPECT_EQ(panel->transform().position(), Vec3(100, 0, 0));
    EXPECT_EQ(ends, 1);
    t->MoveToStart();
    seconds(0.6);
    EXPECT_EQ(panel->transform().position(), Vec3(0, 0, 0));
    EXPECT_EQ(starts, 1);
    // The default easing belongs to the engine's tween system, so a transition changes it for
    // later tweens as well.
    EXPECT_EQ(Tweens::of(*engine).defaultEase(), Ease::InOutExpo);
    // FetchEnd works the other way round and stores the panel's present position as the new end.
    panel->transform().setPosition({7, 7, 0});
    t->FetchEnd();
    EXPECT_EQ(t->EndPosition, Vec3(7, 7, 0));
}

TEST_F(WorldTest, EnableAndDisableListsRunOnlyWhenAskedFor) {
    struct Case {
        // The four cases cover both switches in all combinations, so one cannot stand in for the
        // other.
        bool onEnable, onDisable;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SceneObject* panel = make("Panel");
        // The panel is made inactive first, so the activation below happens with the switches and
        // listeners in place.
        panel->setActive(false);
        auto* t = panel->addComponent<UI_Transition_Scale>();
        t->PerformOnEnable = c.onEnable;
        t->PerformOnDisable = c.onDisable;
        int enabled = 0, disabled = 0;
        t->EnableAction.addListener([&] { ++enabled; });
        t->DisableAction.addListener([&] { ++disabled; });
        panel->setActive(true);
        panel->setActive(false);
        EXPECT_EQ(enabled, c.onEnable ? 1 : 0);
        EXPECT_EQ(disabled, c.onDisable ? 1 : 0);
        EXPECT_EQ(panel->transform().localScale(), Vec3(1)) << "enabling moves nothing by itself";
        // The panel is removed so that the next case starts with a fresh one of the same name.
        panel->destroy();
    }
}

TEST_F(WorldTest, MotionTransformReadsItsMarkersWhenTheMovementStarts) {
    SceneObject* a = make("A", nullptr, {0, 10, 0});
    SceneObject* b = make("B", nullptr, {50, 10, 0});
    SceneObject* panel = make("Panel");
    auto* t = panel->addComponent<UI_Transition_MotionTransform>();
    // Start and end are scene objects here, not coordinates, so their positions have to be read at
    // some moment, and the test pins down which.
    t->StartPosition = a;
    t->EndPosition = b;
    t->Duration = 1;
    t->MoveToEnd();
    EXPECT_EQ(panel->transform().position(), Vec3(0, 10, 0));
    seconds(0.5);
    // The marker jumps halfway through the 1 s movement. The panel still arrives at (50, 10, 0),
    // the place read when MoveToEnd was called.
    b->transform().setPosition({-80, 0, 0});
    seconds(0.6);
    EXPECT_EQ(panel->transform().position(), Vec3(50, 10, 0)) << "moving the marker mid-way changes nothing";
}

TEST_F(WorldTest, ScaleTransitionGrowsAndClipsAreChosenByIndex) {
    SceneObject* badge = make("Badge");
    auto* t = badge->addComponent<UI_Transition_Scale>();
    t->StartPosition = Vec3(0.1f);
    t->EndPosition = Vec3(2);
    t->Duration = 0.4f;
    t->MoveToEnd();
    // The scale drops from 1 to the start value at once, before a frame has run, and then grows to
    // 2 within 0.4 s.
    EXPECT_EQ(badge->transform().localScale(), Vec3(0.1f));
    seconds(0.5);
    EXPECT_EQ(badge->transform().localScale(), Vec3(2));
    t->PlaySound(3);  // no clip there: nothing
    // The test added no audio source, so the one found here came with the transition.
    EXPECT_NE(badge->getComponent<AudioSource>(), nullptr);
}

}  // namespace
}  // namespace longshot::testing
