// Trigger and contact notifications: each touching pair starts once and ends once, whatever ends it.
#include "physics_fixture.h"

namespace longshot::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct TriggerPair : PhysicsTest {
    SceneObject* zone = nullptr;
    SceneObject* visitor = nullptr;
    // A kinematic visitor resting inside a static trigger zone, both journaling.
    void build(Vec3 at) {
        zone = box("Zone", at, Vec3(2), 0, true);
        visitor = ball("Visitor", at, 0.5f, false, /*kinematic*/ true);
        logOn(zone);
        logOn(visitor);
        engine.runFrames(2);
        ASSERT_THAT(take(), UnorderedElementsAre("Zone enter Visitor", "Visitor enter Zone"));
    }
    void SetUp() override { build({0, 0, 0}); }
};

TEST_F(TriggerPair, StaysQuietWhileInsideAndEndsOnceWhenLeaving) {
    engine.runFrames(20);
    EXPECT_THAT(take(), IsEmpty());
    visitor->transform().setPosition({5, 0, 0});
    engine.runFrames(3);
    EXPECT_THAT(take(), UnorderedElementsAre("Zone exit Visitor", "Visitor exit Zone"));
}

TEST_F(TriggerPair, EveryWayOfEndingReportsOneExitAndNoMore) {
    using Act = std::function<void(TriggerPair&)>;
    struct Case {
        const char* what;
        Act end;
        std::vector<std::string> expect;
        Act undo;  // touching again, where the case allows it, starts the pair again
    } cases[] = {
        {"zone volume disabled", [](TriggerPair& t) { t.zone->getComponent<BoxVolume>()->setEnabled(false); },
         {"Zone exit Visitor", "Visitor exit Zone"},
         [](TriggerPair& t) { t.zone->getComponent<BoxVolume>()->setEnabled(true); }},
        {"visitor deactivated", [](TriggerPair& t) { t.visitor->setActive(false); },
         {"Zone exit Visitor"},  // the visitor's behaviours go inactive with it
         [](TriggerPair& t) { t.visitor->setActive(true); }},
        {"visitor body disabled", [](TriggerPair& t) { t.visitor->getComponent<Body>()->setEnabled(false); },
         // Without its body the visitor is a static volume, and static volumes do not meet.
         {"Zone exit Visitor", "Visitor exit Zone"},
         [](TriggerPair& t) { t.visitor->getComponent<Body>()->setEnabled(true); }},
        {"zone volume destroyed", [](TriggerPair& t) { t.zone->getComponent<BoxVolume>()->destroy(); },
         {"Visitor exit Zone"}, nullptr},
        {"visitor object destroyed", [](TriggerPair& t) { t.visitor->destroy(); }, {"Zone exit Visitor"}, nullptr},
    };
    float x = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        build({x += 20, 0, 0});  // each case far from the last one's leftovers
        c.end(*this);
        engine.runFrames(3);
        EXPECT_THAT(take(), ::testing::UnorderedElementsAreArray(c.expect));
        if (!c.undo) continue;
        c.undo(*this);
        engine.runFrames(3);
        EXPECT_THAT(take(), UnorderedElementsAre("Zone enter Visitor", "Visitor enter Zone"));
    }
}

TEST_F(TriggerPair, SwitchingToSolidEndsThePairAndBeginsItAgainIfStillTouching) {
    // Either side switching while they touch ends the pair and, since they still touch (a trigger
    // is involved both times), begins it again in the next step.
    visitor->getComponent<SphereVolume>()->setTrigger(true);
    engine.runFrames(2);
    EXPECT_THAT(take(), UnorderedElementsAre("Zone exit Visitor", "Visitor exit Zone", "Zone enter Visitor",
                                             "Visitor enter Zone"));
    zone->getComponent<BoxVolume>()->isTrigger = false;  // a plain field write counts from the next step
    engine.runFrames(2);
    EXPECT_THAT(take(), UnorderedElementsAre("Zone exit Visitor", "Visitor exit Zone", "Zone enter Visitor",
                                             "Visitor enter Zone"));
}

TEST_F(TriggerPair, ReceiverMayDestroyAndDisableDuringDelivery) {
    take();
    visitor->transform().setPosition({5, 0, 0});
    engine.runFrames(2);
    take();
    auto* log = zone->getComponent<PhysicsLog>();
    log->onEnter = [](PhysicsLog& self, Volume& other) {
        other.object().destroy();
        self.object().getComponent<BoxVolume>()->setEnabled(false);
    };
    visitor->transform().setPosition({0, 0, 0});
    engine.runFrames(3);
    auto j = take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "Zone enter Visitor"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "Zone exit Visitor"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "Visitor exit Zone"), 0);  // the visitor is on its way out
    EXPECT_EQ(world.touchingPairCount(), 0u);
}

TEST_F(TriggerPair, UnloadingTheSceneTellsNobody) {
    engine.newScene("Next");
    engine.runFrames(2);
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_EQ(world.touchingPairCount(), 0u);
    EXPECT_EQ(world.volumeCount(), 0u);
}

TEST_F(TriggerPair, IgnoredPairsEndAndStayQuiet) {
    world.ignoreCollision(*zone->getComponent<BoxVolume>(), *visitor->getComponent<SphereVolume>());
    engine.runFrames(3);
    EXPECT_THAT(take(), UnorderedElementsAre("Zone exit Visitor", "Visitor exit Zone"));
    world.ignoreCollision(*zone->getComponent<BoxVolume>(), *visitor->getComponent<SphereVolume>(), false);
    engine.runFrames(3);
    EXPECT_THAT(take(), UnorderedElementsAre("Zone enter Visitor", "Visitor enter Zone"));
}

TEST_F(PhysicsTest, ABodyTriggerChildReportsToItsOwnObjectAndToTheBodys) {
    SceneObject* player = ball("Player", {0, 0, -5}, 0.5f, false, true);
    SceneObject* sensor = make("Sensor", {0, 0, -5}, 0, [](SceneObject& o) {
        auto* b = o.addComponent<BoxVolume>();
        b->size = Vec3(3);
        b->isTrigger = true;
    }, player);
    box("Wall", {0, 0, -3});
    logOn(player);
    logOn(sensor);
    engine.runFrames(2);
    // The sensor meets the static wall; the body's own sphere is not reported to its own trigger.
    EXPECT_THAT(take(), UnorderedElementsAre("Sensor enter Wall", "Player enter Wall"));
}

struct Landing : PhysicsTest {
    SceneObject* ground = nullptr;
    SceneObject* rock = nullptr;
    void SetUp() override {
        ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
        rock = ball("Rock", {0, 1, 0}, 0.5f, /*gravity*/ true);
        logOn(ground);
        logOn(rock);
    }
};

TEST_F(Landing, ABodyComingToRestStartsOneContact) {
    engine.runSeconds(3);
    EXPECT_THAT(take(), UnorderedElementsAre("Ground start Rock", "Rock start Ground"));
    EXPECT_NEAR(rock->transform().position().y, 0.5f, 0.02f);
    const Contact& c = rock->getComponent<PhysicsLog>()->lastContact;
    EXPECT_EQ(c.volume.get(), ground->getComponent<BoxVolume>());
    EXPECT_FALSE(c.body);
    ASSERT_FALSE(c.points.empty());
    EXPECT_NEAR(c.points[0].normal.y, 1.0f, 1e-3f);  // pushes the rock up, away from the ground
    EXPECT_NEAR(c.points[0].point.y, 0.0f, 0.02f);
    EXPECT_LT(c.relativeVelocity.y, 0.0f);           // the ground came up at the falling rock
    const Contact& g = ground->getComponent<PhysicsLog>()->lastContact;
    EXPECT_EQ(g.body.get(), rock->getComponent<Body>());
    EXPECT_NEAR(g.points[0].normal.y, -1.0f, 1e-3f);
}

TEST_F(Landing, SwitchingTheGroundToTriggerTurnsTheContactIntoATriggerPair) {
    engine.runSeconds(2);
    take();
    ground->getComponent<BoxVolume>()->setTrigger(true);
    EXPECT_THAT(take(), UnorderedElementsAre("Ground end Rock", "Rock end Ground"));
    engine.runFrames(1);
    EXPECT_THAT(take(), UnorderedElementsAre("Ground enter Rock", "Rock enter Ground"));
    engine.runSeconds(2);  // the rock falls through and out
    EXPECT_THAT(take(), UnorderedElementsAre("Ground exit Rock", "Rock exit Ground"));
    EXPECT_LT(rock->transform().position().y, -2.0f);
}

TEST_F(Landing, AContactStartMayDestroyTheOther) {
    rock->getComponent<PhysicsLog>()->onStart = [](PhysicsLog&, const Contact& c) { c.object->destroy(); };
    engine.runSeconds(2);
    EXPECT_THAT(take(), UnorderedElementsAre("Ground start Rock", "Rock start Ground", "Rock end Ground"));
    EXPECT_EQ(engine.findObject("/Ground"), nullptr);
}

TEST_F(Landing, IgnoredVolumesPassThroughEachOther) {
    world.ignoreCollision(*ground->getComponent<BoxVolume>(), *rock->getComponent<SphereVolume>());
    engine.runSeconds(1);
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_LT(rock->transform().position().y, -1.0f);
}

}  // namespace
}  // namespace longshot::testing
