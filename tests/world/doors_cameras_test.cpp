// Doors, the gaze detector and its tags, camera flights, indicator switches and the rig helpers.
#include <gmock/gmock.h>

#include "mission/gameplay_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/shooter/camera_mover.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/look_controller.h"
#include "platform/tween/tweens.h"
#include "platform/ui/canvas_group.h"
#include "platform/widgets/target_indicator.h"
#include "world/doors_cameras.h"
#include "world/ui_transitions.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

// The player rig at the origin looking along +Z, a door across the view 5 m ahead.
constexpr const char* kRigScene = R"({"objects": [
    {"prefab": "prefabs/player_rig.prefab.json", "components": [
        {"type": "Detector", "Range": 30, "layerMask": [24]}]},
    {"name": "Door", "position": [0, 0.8, 5], "components": [
        {"type": "BoxVolume", "size": [3, 3, 0.2]},
        {"type": "DoorManager", "IsClosed": true, "StartValue": [0, 0.8, 5], "MidValue": [1, 0.8, 5], "EndValue": [1, 4, 5]}]},
    {"name": "Crate", "position": [0, 0.8, -5], "components": [{"type": "BoxVolume", "size": [2, 2, 2]}, {"type": "DetectorTag", "ActionObject": "/Hint"}],
     "children": [{"name": "Lid", "components": [{"type": "DetectorTag", "ActionObject": "/LidHint"}]}]},
    {"name": "Hint", "active": false},
    {"name": "LidHint", "active": false},
    {"name": "Refs", "components": [{"type": "GlobalRefrenceManager"}]}
]})";

// Gives the tests below a loaded rig scene in which the player already faces a closed door, so the
// first frame run is enough to open it. The door pointer belongs to the scene and is good only
// while that scene is loaded.
struct DoorTest : WorldTest {
    DoorManager* door = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        load(kRigScene);
        door = scene->find("/Door")->getComponent<DoorManager>();
    }
    Vec3 doorAt() const { return door->transform().position(); }
    LookController& look() { return *scene->find("/Player")->getComponent<LookController>(); }
};

// Follows one opening by frame count. The door starts in the first frame, and 1 + 10 + 40 frames
// of 0.02 s put the next position check at 1.02 s, just after the first leg has ended.
TEST_F(DoorTest, GazeOpensAClosedDoorOnceInTwoOneSecondLegs) {
    // The scene gives the door no layer, so the door has to set it itself; the detector only looks
    // at the layers in its mask.
    EXPECT_EQ(door->object().layer, kDetectableLayer);
    frames(1);
    EXPECT_FALSE(door->IsClosed) << "the first frame of gaze opens it";
    frames(10);
    // A door that restarted at each gazing frame would have piled up tweens by now.
    EXPECT_EQ(Tweens::of(*engine).activeCount(), 1u) << "further gaze starts nothing";
    EXPECT_EQ(scene->find("/Player")->getComponent<Detector>()->CurrentHitObject, "Door");
    seconds(0.8);
    EXPECT_NEAR(glm::length(doorAt() - door->MidValue), 0, 1e-4) << "first leg: 1 s to MidValue";
    frames(49);
    // The easing flattens towards the end: with out-quad at 0.98 the door has covered 0.9996 of
    // the 3.2 m rise and stands near 3.9987, hence a bound so close to 4.
    EXPECT_LT(doorAt().y, 3.9999f) << "still moving at 0.98 s";
    frames(2);
    EXPECT_NEAR(glm::length(doorAt() - door->EndValue), 0, 1e-4) << "second leg: 1 s to EndValue";
}

TEST_F(DoorTest, ADoorLeftOpenIgnoresTheGazeButOpensByHand) {
    // Set before the first frame, since a single frame of gaze would open the door.
    door->IsClosed = false;
    int actions = 0;
    door->Action.addListener([&] {
        ++actions;
        EXPECT_EQ(Tweens::of(*engine).activeCount(), 1u) << "the list runs while the door starts moving";
    });
    seconds(0.5);
    EXPECT_EQ(doorAt(), door->StartValue);
    // The listener must have run by the time this returns, because the count is checked with no
    // frame in between.
    door->OpenDoorManual();
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(door->IsClosed);
    // Two legs of 1 s each, plus a margin of a few frames.
    seconds(2.1);
    EXPECT_NEAR(glm::length(doorAt() - door->EndValue), 0, 1e-4);
    door->CloseDoor();
    EXPECT_TRUE(door->IsClosed);
    seconds(2.1);
    EXPECT_NEAR(glm::length(doorAt() - door->StartValue), 0, 1e-4);
}

// The position is compared before any frame runs, so the snap has to happen during enabling
// itself.
TEST_F(DoorTest, EnablingADoorSnapsItBackToItsStart) {
    door->transform().setPosition({7, 7, 7});
    door->object().setActive(false);
    door->object().setActive(true);
    EXPECT_EQ(doorAt(), door->StartValue);
    EXPECT_NE(door->object().getComponent<AudioSource>(), nullptr) << "a door brings its audio source";
}

TEST_F(DoorTest, TagsShowOnlyOnTheHitObjectAndFadeAfterTheGazeLeaves) {
    // The crate stands behind the player, so a half turn brings it into view and takes the door
    // out of it.
    look().setAngles(180, 0);
    frames(2);
    SceneObject* hint = scene->find("/Hint");
    EXPECT_TRUE(hint->activeSelf()) << "the tag on the hit volume's own object is seen";
    EXPECT_FALSE(scene->find("/LidHint")->activeSelf()) << "a tag on a child is not";
    look().setAngles(90, 0);
    // The checks at 0.7 and 0.9 s bracket the 0.8 s limit: the hint must outlast a short glance
    // away, yet be gone soon after.
    seconds(0.7);
    EXPECT_TRUE(hint->activeSelf());
    seconds(0.2);
    EXPECT_FALSE(hint->activeSelf()) << "gone at most 0.8 s after the gaze leaves";
}

// The default easing is shared by the whole engine, so a panel's slide changes how a door moves
// later. The test measures the same door a quarter of the way into its first leg, before and after
// such a slide.
TEST_F(DoorTest, UiTransitionsLeaveTheirEasingToDoors) {
    auto& tweens = Tweens::of(*engine);
    EXPECT_EQ(tweens.defaultEase(), Ease::OutQuad);
    door->IsClosed = false;  // out of the gaze's reach
    // A 10 m leg turns the reading into the eased fraction times ten. At a quarter, out-quad gives
    // 1 - 0.75 * 0.75 = 0.4375, or 4.4 m, while in-out exponential gives 1/64, or 0.16 m.
    door->MidValue = door->StartValue + Vec3(0, 0, 10);
    door->OpenDoorManual();
    seconds(0.25);
    const float plain = doorAt().z - door->StartValue.z;
    // Lets both legs finish, so that no tween of the first run is still moving the door in the
    // second.
    seconds(2);
    SceneObject* panel = make("Panel");
    auto* slide = panel->addComponent<UI_Transition_Motion>();
    slide->EndPosition = {100, 0, 0};
    slide->MoveToEnd();
    EXPECT_EQ(tweens.defaultEase(), Ease::InOutExpo);
    // Puts the door back at its start; otherwise the second run would not cover the same 10 m.
    door->InitStart();
    door->OpenDoorManual();
    seconds(0.25);
    const float expo = doorAt().z - door->StartValue.z;
    EXPECT_GT(plain, 3.5f) << "out-quad is far along after a quarter";
    EXPECT_LT(expo, 0.5f) << "in-out exponential has barely started";
}

// ---- camera flights and custom cameras ----------------------------------------------------------

constexpr const char* kFlightScene = R"({"objects": [
    {"prefab": "prefabs/player_rig.prefab.json"},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "CrossHair", "components": [{"type": "CanvasGroup"}, {"type": "CanvasGroupManager"}]}]},
    {"name": "Manager", "components": [{"type": "GamePlayManager", "CrossHair": "/Canvas/CrossHair"}]},
    {"name": "Indicator_Canvas", "components": [{"type": "Canvas"}]},
    {"name": "Indicators", "components": [{"type": "IndicatorSetting"}]},
    {"name": "Flight", "active": false, "position": [0, 10, 0], "components": [
        {"type": "Camera"},
        {"type": "CamTransition", "Time": 1.5, "StartValue": [0, 10, 0], "MidValue": [10, 10, 0], "EndValue": [10, 10, 10]}]},
    {"name": "Custom", "active": false, "components": [{"type": "Camera"}]},
    {"name": "Switch", "components": [{"type": "ToggleCustomCam", "PlayerScript": "/Player", "CameraObject": "/Custom"}]},
    {"name": "A"}, {"name": "B", "position": [20, 0, 4]},
    {"name": "Mover", "components": [{"type": "MovePlayerRigTo", "PlayerScript": "/Player",
        "TargetLocations": ["/A", "/B"], "TargetRotation": [[0, 0], [90, 20]], "CurrentIndex": 1}]}
]})";

// Enabling the object starts the flight: the view, crosshair and indicators switch over before any
// frame runs, and all three must be back once it completes.
TEST_F(WorldTest, CamTransitionFliesTwoLegsWithoutCrosshairOrIndicatorsAndHandsBack) {
    load(kFlightScene);
    frames(1);
    SceneObject* flight = scene->find("/Flight");
    auto* cam = flight->getComponent<CamTransition>();
    auto* mover = scene->find("/Player")->getComponent<CameraMover>();
    CanvasGroup* crossHair = scene->find("/Canvas/CrossHair")->getComponent<CanvasGroup>();
    SceneObject* indicators = scene->find("/Indicator_Canvas");
    int completed = 0;
    double completedAt = 0;
    // The time is taken inside the listener, because the wait below ends later than the flight
    // does.
    cam->OnComplete.addListener([&] {
        ++completed;
        completedAt = now();
        EXPECT_FALSE(mover->cinemaView) << "control is back before the list runs";
    });
    const double t0 = now();
    flight->setActive(true);
    EXPECT_TRUE(mover->cinemaView);
    EXPECT_EQ(mover->cinemaCamera.get(), flight);
    EXPECT_EQ(crossHair->alpha, 0);
    EXPECT_EQ(CanvasGroup::alphaAt(*indicators), 0);
    // 1.4 s of the 1.5 s first leg: x is nearly at 10 while z has not begun to change, which it
    // does only in the second leg.
    seconds(1.4);
    EXPECT_LT(flight->transform().position().z, 0.01f) << "first leg towards MidValue";
    EXPECT_GT(flight->transform().position().x, 9.0f);
    seconds(1.7);
    EXPECT_EQ(completed, 1);
    EXPECT_NEAR(completedAt - t0, 3.0, 0.05) << "the flight takes twice its Time";
    // The camera stays at EndValue after completing; only disabling the object returns it to the
    // start.
    EXPECT_EQ(flight->transform().position(), cam->EndValue);
    EXPECT_EQ(crossHair->alpha, 1);
    EXPECT_EQ(CanvasGroup::alphaAt(*indicators), 1);
    flight->setActive(false);
    EXPECT_EQ(flight->transform().position(), cam->StartValue) << "disabling puts it back at the start";
}

TEST_F(WorldTest, SwitchCamRestoresNormalTimeFromSlowMotion) {
    load(kFlightScene);
    frames(1);
    // Slow motion has to be over as soon as SwitchCam returns, since the scale is read without
    // running a frame.
    engine->clock().timeScale = 0.1f;
    scene->find("/Switch")->getComponent<ToggleCustomCam>()->SwitchCam();
    EXPECT_EQ(engine->clock().timeScale, 1.0f);
    auto* mover = scene->find("/Player")->getComponent<CameraMover>();
    EXPECT_TRUE(mover->cinemaView);
    EXPECT_EQ(mover->cinemaCamera.get(), scene->find("/Custom"));
}

TEST_F(WorldTest, MovePlayerRigToMovesAndTurnsTheRigWithinItsLists) {
    load(kFlightScene);
    frames(1);
    auto* move = scene->find("/Mover")->getComponent<MovePlayerRigTo>();
    SceneObject* player = scene->find("/Player");
    auto* look = player->getComponent<LookController>();
    // Takes its index from CurrentIndex, which the scene sets to 1, so the rig goes to B and turns
    // to 90 and 20.
    move->MoveToTransformWithLookEditor();
    EXPECT_NEAR(glm::length(player->transform().position() - Vec3(20, 0, 4)), 0, 1e-3);
    EXPECT_FLOAT_EQ(look->horizontalAngle, 90);
    EXPECT_FLOAT_EQ(look->verticalAngle, 20);
    move->MoveToTransform(0);
    EXPECT_NEAR(glm::length(player->transform().position()), 0, 1e-3);
    EXPECT_FLOAT_EQ(look->horizontalAngle, 0);
    // The list has two entries, so 2 is the first index past its end, and -1 lies before its
    // start.
    move->MoveToTransform(2);
    move->LookAt(-1);
    EXPECT_NEAR(glm::length(player->transform().position()), 0, 1e-3) << "an index outside the list does nothing";
    // Turns to 90 again, which shows that the calls with explicit indices left CurrentIndex at 1.
    move->LookAtTransform();
    EXPECT_FLOAT_EQ(look->horizontalAngle, 90);
}

// The argument is the active state the object will get, not whether the indicator is off: the
// three components are disabled in both cases.
TEST_F(WorldTest, IndicatorOffHidesAtOnceAndSetsTheObjectHalfASecondLater) {
    struct Case {
        bool state;
        bool activeAfter;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SceneObject* o = make("Objective");
        auto* target = o->addComponent<IndicatorTarget>();
        auto* tracker = o->addComponent<IndicatorDistanceTracker>();
        auto* color = o->addComponent<IndicatorColor>();
        auto* ctl = o->addComponent<IndicatorController>();
        ctl->IndicatorOff(c.state);
        EXPECT_FALSE(target->enabled());
        EXPECT_FALSE(tracker->enabled());
        EXPECT_FALSE(color->enabled());
        // Checks at 0.46 and 0.52 s bracket the half second, three frames apart.
        seconds(0.46);
        EXPECT_TRUE(o->activeSelf());
        seconds(0.06);
        EXPECT_EQ(o->activeSelf(), c.activeAfter);
        ctl->IndicatorOn();
        // In the second case the object is inactive by now, so enabled() reports the component's
        // own switch and not whether its object is active.
        EXPECT_TRUE(target->enabled() && tracker->enabled() && color->enabled());
    }
}

}  // namespace
}  // namespace longshot::testing
