// The security camera and its blinking light, cover cycles and patrols.
#include <gmock/gmock.h>

#include "platform/animation/animation_player.h"
#include "platform/animation/animator.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "world/stealth.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

// A camera at (0, 3, 0) watching a box-shaped view volume ahead of it (z from 0 to 10); a wall
// hides the left half (x < 0) of the volume's far part from it.
constexpr const char* kCctvScene = R"({"objects": [
    {"name": "Player", "tag": "Player", "position": [0, 0, 30], "components": [
        {"type": "SphereVolume", "radius": 0.4}, {"type": "Body", "isKinematic": true}]},
    {"name": "Cat", "position": [0, 0, -30], "components": [
        {"type": "SphereVolume", "radius": 0.2}, {"type": "Body", "isKinematic": true}]},
    {"name": "Wall", "position": [-3, 1, 6], "components": [{"type": "BoxVolume", "size": [4, 6, 0.5]}]},
    {"name": "Green"},
    {"name": "RedLight", "active": false},
    {"name": "Head"},
    {"name": "Blink", "active": false, "children": [{"name": "Bulb"}], "components": [
        {"type": "LightBlink", "Cam": "/Head", "Player": "/Player", "Target": "/Blink/Bulb", "BlinkSpeed": 0.25,
         "RedLight": "/RedLight", "RedBlinkLight": "/Blink"}]},
    {"name": "CCTV", "position": [0, 3, 0], "components": [
        {"type": "BoxVolume", "isTrigger": true, "center": [0, -2, 5], "size": [10, 4, 10]},
        {"type": "AnimationPlayer"},
        {"type": "AudioSource", "playOnAwake": false},
        {"type": "DoneCCTVPlayerDetection", "player": "/Player", "anim": "/CCTV", "GreenLight": "/Green",
         "RedBlinkLight": "/Blink", "Alarm": "/CCTV"}]}
]})";

// The tests act by moving bodies with put() and then read the lights, the detection flag and the
// count of catches.
struct CctvTest : WorldTest {
    DoneCCTVPlayerDetection* cctv = nullptr;
    LightBlink* blink = nullptr;
    int caught = 0;
    void SetUp() override {
        // The base set-up comes first, because load() builds on what it prepares.
        WorldTest::SetUp();
        load(kCctvScene);
        cctv = scene->find("/CCTV")->getComponent<DoneCCTVPlayerDetection>();
        blink = scene->find("/Blink")->getComponent<LightBlink>();
        // Blink is still inactive here, so the listener is in place before a catch can begin.
        blink->onDie.addListener([this] { ++caught; });
        // One frame passes with both bodies outside the view volume, so a later move into it
        // counts as an entry.
        frames(1);
    }
    // The body jumps straight to the new place. The two frames give the physics time to report the
    // overlap and the camera time to react.
    void put(const char* who, Vec3 at) {
        scene->find(who)->transform().setPosition(at);
        frames(2);
    }
    bool green() { return scene->find("/Green")->activeSelf(); }
    bool blinking() { return scene->find("/Blink")->activeSelf(); }
    // The sweep is read from the animation component's enabled flag, which the camera clears on
    // detection and sets again on a reset.
    bool sweeping() { return cctv->object().getComponent<AnimationPlayer>()->enabled(); }
};

TEST_F(CctvTest, APlayerSeenForThreeSecondsIsCaught) {
    // The view box reaches from x = -5 to 5, y = -1 to 3 and z = 0 to 10, so this point is inside.
    // The wall ends at x = -1 and leaves the line of sight free.
    put("/Player", {2, 0, 6});
    EXPECT_TRUE(cctv->PlayerDetected);
    EXPECT_FALSE(green());
    EXPECT_TRUE(blinking());
    EXPECT_FALSE(sweeping()) << "the camera freezes";
    // The catch is due 3 s after the sighting. It is still open after 2.9 s and has happened once
    // a further 0.2 s have passed.
    seconds(2.9);
    EXPECT_EQ(caught, 0);
    seconds(0.2);
    EXPECT_EQ(caught, 1);
    // The catch swaps the lights. Blink is its own RedBlinkLight, so the component switches off
    // the object it sits on.
    EXPECT_TRUE(scene->find("/RedLight")->activeSelf());
    EXPECT_FALSE(blinking());
}

TEST_F(CctvTest, BehindTheWallThePlayerIsNotSeenEvenAfterWalkingOut) {
    // The line from the camera at (0, 3, 0) to this point crosses z = 6 at x = -2.25 and y = 0.75,
    // which is inside the wall.
    put("/Player", {-3, 0, 8});
    EXPECT_FALSE(cctv->PlayerDetected);
    EXPECT_TRUE(green());
    // This point has a free line of sight, but the player got here without leaving the box, so no
    // new entry is reported.
    put("/Player", {3, 0, 8});
    EXPECT_FALSE(cctv->PlayerDetected) << "detection is decided on entry";
    seconds(4);
    EXPECT_EQ(caught, 0);
}

TEST_F(CctvTest, AnotherBodyResetsTheCameraAndStopsTheCatch) {
    put("/Player", {2, 0, 6});
    ASSERT_TRUE(blinking());
    seconds(1);
    // The cat stands in front of the wall and inside the box, and it does not carry the Player
    // tag. Its entry clears the detection though the player has not moved.
    put("/Cat", {-2, 0, 3});
    EXPECT_FALSE(cctv->PlayerDetected);
    EXPECT_TRUE(green());
    EXPECT_FALSE(blinking());
    EXPECT_TRUE(sweeping());
    // One second of the catch had already run, so four more would have completed it if the cat had
    // not ended it.
    seconds(4);
    EXPECT_EQ(caught, 0);
}

TEST_F(CctvTest, SwitchingOffDoesNotStopACatchUnderWayAndIgnoresThePlayerForTwentySeconds) {
    put("/Player", {2, 0, 6});
    seconds(1);
    // The time is taken just before the switch, because the 20 s are measured from there.
    const double off = now();
    cctv->DeactivateCam();
    EXPECT_FALSE(cctv->IsCamWorking);
    EXPECT_FALSE(green());
    EXPECT_TRUE(blinking()) << "switching off leaves the blinking light";
    // The catch began with the sighting about 1 s before the switch, so it falls due within this
    // wait.
    seconds(2.1);
    EXPECT_EQ(caught, 1);
    // The player has to leave and come back, as standing still would give no new entry for the
    // camera to ignore.
    put("/Player", {0, 0, 30});
    put("/Player", {2, 0, 6});
    EXPECT_FALSE(blinking()) << "switched off: the player walks by unseen";
    EXPECT_FALSE(green());
    while (now() - off < 19.97) frames(1);
    EXPECT_FALSE(cctv->IsCamWorking);
    // The loop stops just short of 20 s, and these frames carry the clock over the mark.
    frames(3);
    EXPECT_TRUE(cctv->IsCamWorking) << "back on 20 s after the switch";
    // The player is standing in the volume, so by this frame the camera may show green or may have
    // detected him already.
    EXPECT_TRUE(green() || cctv->PlayerDetected);
    frames(2);
    EXPECT_TRUE(cctv->PlayerDetected) << "its volume is back, and the player in it is seen anew";
}

TEST_F(CctvTest, TheBlinkAlternatesAtBlinkSpeed) {
    put("/Player", {2, 0, 6});
    // The bulb is a child of Blink, so its own active flag can alternate while Blink stays on.
    SceneObject* bulb = scene->find("/Blink/Bulb");
    std::vector<bool> states;
    for (int i = 0; i < 4; ++i) {
        // The step equals the scene's BlinkSpeed, so consecutive samples differ only if the bulb
        // changes once per step. Four of them take 1 s, well short of the catch.
        seconds(0.25);
        states.push_back(bulb->activeSelf());
    }
    EXPECT_THAT(states, ::testing::ElementsAre(true, false, true, false));
}

// ---- cover and patrol ---------------------------------------------------------------------------

TEST_F(WorldTest, DynamicCoverSwitchWithBothSwitchesOffNeverActs) {
    SceneObject* enemy = make("Enemy");
    auto* cover = enemy->addComponent<DynamicCoverSwitch>();
    cover->anim = enemy->addComponent<Animator>();
    // Thirty seconds is three times the longest phase of 10 s, so a running cycle would have
    // changed state by now.
    seconds(30);
    EXPECT_FALSE(cover->isInvoking());
    EXPECT_FALSE(cover->InCover);
    EXPECT_FALSE(cover->anim->GetBool("Cover"));
}

TEST_F(WorldTest, CoverPhasesLastFourToEightSecondsAndExposedSixToTen) {
    SceneObject* enemy = make("Enemy");
    auto* agent = enemy->addComponent<EnemyAgent>();
    auto* cover = enemy->addComponent<DynamicCoverSwitch>();
    cover->anim = enemy->addComponent<Animator>();
    cover->Target = agent;
    cover->AnimationSwitch = true;
    cover->LocationSwitch = true;
    cover->CoverLocation = make("Cover");
    cover->UnCoverLocation = make("Open");
    bool last = false;
    // Zero means that no change has been seen yet.
    double since = 0;
    std::vector<std::pair<bool, double>> phases;  // phase that ended, its length
    for (int f = 0; f < 100 * 50; ++f) {
        frames(1);
        // The flag and the animator's parameter have to agree on each frame, not just at the
        // moment of a change.
        EXPECT_EQ(cover->InCover, cover->anim->GetBool("Cover"));
        if (cover->InCover != last) {
            // The stretch before the first change is left out, because its beginning was not
            // observed.
            if (since > 0) phases.push_back({last, now() - since});
            since = now();
            last = cover->InCover;
        }
    }
    ASSERT_GE(phases.size(), 6u);
    for (auto [inCover, length] : phases) {
        // Changes are seen at frame ends, so a measured length may be off by a little, which the
        // 0.03 s allows for.
        if (inCover) EXPECT_TRUE(length >= 4 - 0.03 && length <= 8 + 0.03) << length;
        else EXPECT_TRUE(length >= 6 - 0.03 && length <= 10 + 0.03) << length;
    }
    // The phase at the end of the run is random, so either location is right as long as the agent
    // was sent to one of them.
    EXPECT_TRUE(agent->keyTransform == cover->CoverLocation || agent->keyTransform == cover->UnCoverLocation);
}

TEST_F(WorldTest, APatrolOfOnePointReturnsToItWheneverItArrives) {
    make("Ground")->addComponent<NavSurface>()->size = Vec3(20, 0, 20);
    SceneObject* point = make("P", nullptr, {4, 0, 0});
    SceneObject* walker = make("Walker", nullptr, {-4, 0, 0});
    // The walker stays inactive until its points are set, so the patrol does not start with an
    // empty list.
    walker->setActive(false);
    auto* nav = walker->addComponent<NavAgent>();
    auto* patrol = walker->addComponent<CustomPatrol>();
    patrol->points = {point};
    walker->setActive(true);
    frames(1);
    EXPECT_FALSE(nav->autoBraking);
    // With a single point the step to the next one wraps back to index 0.
    EXPECT_EQ(patrol->nextPoint(), 0);
    seconds(6);
    // Braking is off, so the walker need not come to rest on the point, and being within 1 m is
    // enough.
    EXPECT_LT(glm::length(walker->transform().position() - Vec3(4, 0, 0)), 1.0f);
    EXPECT_NEAR(glm::length(nav->destination() - Vec3(4, 0, 0)), 0, 0.2) << "sent to the same point again";
}

}  // namespace
}  // namespace longshot::testing
