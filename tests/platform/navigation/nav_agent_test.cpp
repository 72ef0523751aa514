/*
 * Checks path finding and walking agents on small grounds, first with a wall built in code and
 * then with scenes loaded from text. A surface gives the walkable area, obstacles cut holes in it,
 * and the world turns both into a mesh that agents plan on. A change of geometry leaves the mesh
 * out of date until it is rebuilt, either by rebuild() or during a frame. Until then a new
 * destination stays pending, so tests that read a path straight away rebuild first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_obstacle.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {
namespace {

// Leaves out the height, because a point on the mesh may lie slightly above or below the ground it
// stands for.
float flatDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// A 20 × 20 m ground with a wall across the middle (x from -4 to 4, z from -0.5 to 0.5), and an
// agent south of the wall.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        scene = engine.newScene();
        SceneObject* ground = scene->createObject("Ground");
        ground->addComponent<NavSurface>()->size = Vec3(20, 0, 20);
        wall = scene->createObject("Wall");
        wall->transform().setPosition(Vec3(0, 1, 0));
        // Centred at x 0 and z 0, the size of 8 by 1 gives the extents that insideWall() tests.
        wall->addComponent<NavObstacle>()->size = Vec3(8, 2, 1);
        SceneObject* a = scene->createObject("Agent");
        a->transform().setPosition(start);
        agent = a->addComponent<NavAgent>();
        // Done last, once the ground, wall and agent are in place, so that queries work before any
        // frame has run.
        world().rebuild();
    }

    NavigationWorld& world() { return NavigationWorld::of(engine); }
    Vec3 position() const { return agent->transform().position(); }
    // Uses the wall's real extents without the agent's radius, so it is true only if the agent's
    // centre has gone into the wall itself.
    static bool insideWall(const Vec3& p) { return std::abs(p.x) < 4 && std::abs(p.z) < 0.5f; }

    // Runs until the agent stops moving for good, at most `seconds`; false if it never did.
    bool runUntilArrived(float seconds = 20) {
        // A frame is 0.02 seconds, so the default of 20 seconds allows about 1000 frames.
        for (int i = 0; i < static_cast<int>(seconds / 0.02f); ++i) {
            engine.frame();
            // Stays set once it is true, so even a single frame inside the wall is remembered
            // until a test clears it.
            if (insideWall(position())) enteredWall = true;
            // Zero velocity alone would also fit an agent that has not set off, and one without a
            // path reports a remaining distance of 0. Hence all three conditions are needed.
            if (agent->hasPath() && glm::length(agent->velocity()) == 0 && agent->remainingDistance() <= agent->stoppingDistance + 0.01f)
                return true;
        }
        return false;
    }

    Engine engine;
    Scene* scene = nullptr;
    SceneObject* wall = nullptr;
    NavAgent* agent = nullptr;
    const Vec3 start{0, 0, -5};
    const Vec3 goal{0, 0, 5};
    bool enteredWall = false;
};

TEST_F(NavigationTest, QueriesFindTheMeshAndPathsAroundTheWall) {
    ASSERT_TRUE(world().hasMesh());
    const NavPath path = world().findPath(start, goal);
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);  // it has to turn round an end of the wall
    bool roundAnEnd = false;
    for (const Vec3& c : path.corners) roundAnEnd = roundAnEnd || std::abs(c.x) >= 4.0f;
    EXPECT_TRUE(roundAnEnd);
    // The straight line is 10 long. Round the wall's corner at x 4 it is at least 6.02 + 1 + 6.02,
    // about 13, so 12 tells a detour from a line through the wall.
    EXPECT_GT(path.length(), 10.0f + 2.0f);
    EXPECT_LT(flatDistance(path.corners.back(), goal), 0.05f);

    auto onMesh = world().samplePosition(Vec3(3, 1.5f, 3));
    ASSERT_TRUE(onMesh.has_value());
    EXPECT_LT(flatDistance(*onMesh, Vec3(3, 0, 3)), 0.05f);
    EXPECT_LT(std::abs(onMesh->y), 0.3f);
    // Inside the wall the nearest walkable point lies outside it, an agent radius away.
    auto besideWall = world().samplePosition(Vec3(0, 0, 0.2f));
    ASSERT_TRUE(besideWall.has_value());
    // The wall's face is at 0.5 and the agent's radius is 0.5. Asking for 0.4 beyond the face
    // leaves some room for the mesh's precision.
    EXPECT_GE(std::abs(besideWall->z), 0.5f + 0.4f);
    // This point is 30 units past the ground's edge, too far for a nearest point to be returned.
    EXPECT_FALSE(world().samplePosition(Vec3(40, 0, 0)).has_value());
}

TEST_F(NavigationTest, AgentWalksRoundTheWallAndStopsAtItsStoppingDistance) {
    struct Case {
        float stoppingDistance;
        bool autoBraking;
    };
    for (const Case c : {Case{0, true}, Case{0, false}, Case{1.0f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE("stopping " + std::to_string(c.stoppingDistance) + (c.autoBraking ? " braking" : " not braking"));
        // The cases share one agent, so it is put back at the start and the wall flag is cleared
        // before each.
        agent->warp(start);
        enteredWall = false;
        agent->stoppingDistance = c.stoppingDistance;
        agent->autoBraking = c.autoBraking;
        ASSERT_TRUE(agent->setDestination(goal));
        EXPECT_FALSE(agent->pathPending());
        EXPECT_TRUE(agent->hasPath());
        EXPECT_GT(agent->remainingDistance(), 12.0f);
        ASSERT_TRUE(runUntilArrived());
        EXPECT_FALSE(enteredWall);
        EXPECT_LE(flatDistance(position(), goal), c.stoppingDistance + 0.05f);
        EXPECT_GE(flatDistance(position(), goal), c.stoppingDistance - 0.05f);
        // The distance still runs to the goal itself, so an agent that stops 1 short reports 1 and
        // not 0.
        EXPECT_NEAR(agent->remainingDistance(), c.stoppingDistance, 0.05f);
        EXPECT_EQ(agent->velocity(), Vec3(0));
    }
}

TEST_F(NavigationTest, AgentRespectsSpeedAndFacesWhereItGoes) {
    agent->speed = 2;
    // At this rate 2 m/s is reached within one frame of 0.02 seconds, so 50 frames cover close to
    // 2 metres. The high turning speed likewise keeps the turn from delaying the walk.
    agent->acceleration = 100;
    agent->angularSpeed = 3600;
    ASSERT_TRUE(agent->setDestination(Vec3(-8, 0, -5)));  // due west, nothing in the way
    engine.runFrames(50);
    EXPECT_NEAR(glm::length(agent->velocity()), 2.0f, 0.01f);
    EXPECT_NEAR(flatDistance(position(), start), 2.0f, 0.1f);  // one second at 2 m/s, after a quick start
    const Vec3 forward = agent->transform().forward();
    EXPECT_GT(glm::dot(forward, Vec3(-1, 0, 0)), 0.99f);
}

TEST_F(NavigationTest, UnreachableDestinations) {
    // Far off the mesh: refused, and the agent stays.
    EXPECT_FALSE(agent->setDestination(Vec3(0, 0, 60)));
    // A refused destination leaves no path, and the remaining distance then reads 0, unlike the
    // infinity of a pending one.
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavPathStatus::Invalid);
    EXPECT_EQ(agent->remainingDistance(), 0.0f);
    engine.runFrames(20);
    EXPECT_EQ(position(), start);

    // On ground that no path joins: a partial path towards it, ending at the edge that faces it.
    SceneObject* island = scene->createObject("Island");
    // The island covers x 27 to 33 while the ground ends at 10, so the gap between them cannot be
    // crossed.
    island->transform().setPosition(Vec3(30, 0, 0));
    island->addComponent<NavSurface>()->size = Vec3(6, 0, 6);
    // Without this the mesh would be out of date and the path pending, and its status could not be
    // read right after the call.
    world().rebuild();
    ASSERT_TRUE(agent->setDestination(Vec3(30, 0, -2)));
    EXPECT_EQ(agent->pathStatus(), NavPathStatus::Partial);
    ASSERT_TRUE(runUntilArrived());
    EXPECT_NEAR(position().x, 10.0f - 0.5f, 0.3f);  // the ground's east edge, an agent radius in
    EXPECT_LT(std::abs(position().z), 10.0f);
}

TEST_F(NavigationTest, HeldAgentsStay) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing and get
        // all they change as arguments.
        void (*hold)(Engine&, NavAgent&);
    };
    const Case cases[] = {
        {"disabled", [](Engine&, NavAgent& a) { a.setEnabled(false); }},
        {"stopped", [](Engine&, NavAgent& a) { a.isStopped = true; }},
        {"time stopped", [](Engine& e, NavAgent&) { e.clock().timeScale = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the hold of the case before, so that each case tests its own way of stopping
        // alone.
        agent->setEnabled(true);
        agent->isStopped = false;
        engine.clock().timeScale = 1;
        agent->warp(start);
        ASSERT_TRUE(agent->setDestination(goal));
        // Gets the agent moving first, so the test shows a walk being stopped and not merely a
        // start that never happened.
        engine.runFrames(10);
        const Vec3 held = position();
        c.hold(engine, *agent);
        engine.runFrames(50);
        EXPECT_EQ(position(), held);
    }
    // A disabled agent takes no destination.
    agent->setEnabled(false);
    EXPECT_FALSE(agent->setDestination(goal));
    EXPECT_FALSE(agent->hasPath());
}

TEST_F(NavigationTest, AgentsPlanAgainWhenTheGeometryChanges) {
    wall->setActive(false);
    // The mesh is out of date: the path waits for the agent's update.
    ASSERT_TRUE(agent->setDestination(goal));
    EXPECT_TRUE(agent->pathPending());
    // Infinity keeps a pending path from looking like an arrival to code that compares the
    // distance with a limit.
    EXPECT_EQ(agent->remainingDistance(), std::numeric_limits<float>::infinity());
    engine.frame();
    EXPECT_FALSE(agent->pathPending());
    // The agent's corners leave out its own position, so a straight walk has one, the goal. The
    // path from findPath() does include the start and has two.
    EXPECT_EQ(agent->corners().size(), 1u);  // straight to the goal now
    wall->setActive(true);
    // Nobody sets the destination again: the agent itself has to notice the returned wall and plan
    // a way round it.
    engine.frame();
    EXPECT_GE(agent->corners().size(), 2u);
    ASSERT_TRUE(runUntilArrived());
    EXPECT_FALSE(enteredWall);
}

TEST(NavigationScene, TheMeshIsBuiltWhenTheSceneActivates) {
    log::setQuiet(true);
    Engine engine;
    engine.loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Ground", "components": [{"type": "NavSurface", "size": [20, 0, 20]}]},
        {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "NavObstacle", "size": [2, 1, 2]}]},
        {"name": "Walker", "position": [0, 0, -5], "components": [{"type": "NavAgent", "speed": 5, "autoBraking": false}]}
    ]})");
    // Nothing in this test has asked for the world before, so loading the scene must have created
    // it and built its mesh.
    NavigationWorld* world = engine.service<NavigationWorld>();
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(world->dirty());
    EXPECT_TRUE(world->hasMesh());
    auto* agent = engine.findObject("/Walker")->getComponent<NavAgent>();
    EXPECT_EQ(agent->speed, 5.0f);
    EXPECT_FALSE(agent->autoBraking);
    ASSERT_TRUE(agent->setDestination(Vec3(0, 0, 5)));
    // Passing the crate takes two turns, and the goal makes the third corner.
    EXPECT_GE(agent->corners().size(), 3u);
}

TEST(NavigationScene, StaticVolumesAreTheGroundWhenNoneIsMarked) {
    log::setQuiet(true);
    Engine engine;
    // No object has a NavSurface here, so the floor's box has to serve as the ground. Its centre
    // at -0.5 and height of 1 put its top at y 0.
    engine.loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [20, 1, 20]}]},
        {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxVolume", "size": [8, 2, 1]}]},
        {"name": "Ghost", "position": [0, 1, 0], "components": [{"type": "BoxVolume", "size": [8, 2, 1], "isTrigger": true}]},
        {"name": "Crate", "position": [0, 0.5, -3], "components": [{"type": "Body"}, {"type": "BoxVolume", "size": [2, 1, 2]}]}
    ]})");
    NavigationWorld& world = NavigationWorld::of(engine);
    ASSERT_TRUE(world.hasMesh()) << world.lastError();
    // The wall blocks; the trigger and the crate that moves with its body do not.
    const NavPath around = world.findPath(Vec3(0, 0, -5), Vec3(0, 0, 5));
    ASSERT_EQ(around.status, NavPathStatus::Complete);
    EXPECT_GE(around.corners.size(), 3u);
    // The crate covers z -4 to -2, right across this line. Two corners, the start and the end,
    // mean that the path goes straight through where it stands. The end at -1.5 keeps a full unit
    // from the wall's face, more than an agent's radius.
    const NavPath pastCrate = world.findPath(Vec3(0, 0, -5), Vec3(0, 0, -1.5f));
    ASSERT_EQ(pastCrate.status, NavPathStatus::Complete);
    EXPECT_EQ(pastCrate.corners.size(), 2u);
}

}  // namespace
}  // namespace longshot
