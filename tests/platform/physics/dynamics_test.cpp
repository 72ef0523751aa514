// Bodies under forces, gravity, drag, kinematic control and the time scale.
#include <cmath>

#include "physics_fixture.h"

namespace longshot::testing {
namespace {

// Drives bodies through forces, fields and transforms, runs frames, and compares the result with
// stepwise integration, in which a step updates velocity first and then moves the body by the new
// velocity. At the default step, 50 frames make one second. Added forces act in the next step, so
// the tests run a frame before reading their effect. body() leaves gravity off unless asked, so
// motion comes from what the test itself applies. The closing test instead loads a scene from text
// and checks the result with raycasts.
struct Motion : PhysicsTest {
    // One fixed step per frame at the default 0.02 s.
    Body* body(Vec3 at = {0, 10, 0}, bool gravity = false, float mass = 1) {
        auto* b = ball("B", at, 0.5f, gravity)->getComponent<Body>();
        // Written after make() has activated the object; the new mass still counts in the next
        // step.
        b->mass = mass;
        return b;
    }
};

TEST_F(Motion, ForceModesChangeVelocityByTheirOwnRule) {
    // Force divides by mass and scales by the step (0.1), Acceleration only scales by the step
    // (0.2), Impulse only divides by mass (5), and VelocityChange does neither (10).
    struct Case {
        ForceMode mode;
        float expectVx;  // after one 0.02 s step of (10, 0, 0) on 2 kg
    } cases[] = {
        {ForceMode::Force, 10.0f / 2 * 0.02f},
        {ForceMode::Acceleration, 10.0f * 0.02f},
        {ForceMode::Impulse, 10.0f / 2},
        {ForceMode::VelocityChange, 10.0f},
    };
    float z = 0;
    for (const Case& c : cases) {
        // Bodies from earlier cases stay in the scene, so each new one starts 5 further along Z,
        // clear of their 0.5 radius.
        Body* b = body({0, 10, z += 5}, false, 2);
        b->addForce({10, 0, 0}, c.mode);
        engine.runFrames(1);
        EXPECT_NEAR(b->velocity().x, c.expectVx, 1e-4f) << static_cast<int>(c.mode);
        engine.runFrames(1);  // applied once, not every step
        EXPECT_NEAR(b->velocity().x, c.expectVx, 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST_F(Motion, AnImpulseCarriesTheBodyAtConstantSpeedWithoutGravity) {
    Body* b = body();
    b->addForce({0, 0, 3}, ForceMode::Impulse);
    engine.runFrames(50);  // one second
    // An impulse of 3 on 1 kg gives 3 m/s, which covers 3 m in 50 steps of 0.02 s.
    EXPECT_NEAR(b->object().transform().position().z, 3.0f, 0.01f);
    EXPECT_NEAR(b->object().transform().position().y, 10.0f, 1e-4f);
}

TEST_F(Motion, ContinuousForceEveryStepAccelerates) {
    struct Pusher : Behaviour {
        Body* b = nullptr;
        // A force is spent after one step, so a steady push must add it again in each fixedUpdate.
        void fixedUpdate() override { b->addForce({2, 0, 0}); }
    };
    Body* b = body();
    b->object().addComponent<Pusher>()->b = b;
    engine.runFrames(51);  // the pusher starts with the first update, so 50 pushed steps
    EXPECT_NEAR(b->velocity().x, 2.0f, 0.01f);                        // a = 2 m/s² for 1 s
    // The sum is 2 * 0.02² * 50 * 51 / 2 = 1.02, slightly more than the 1.00 of the continuous
    // formula.
    EXPECT_NEAR(b->object().transform().position().x, 1.02f, 0.02f);  // ½at², stepwise
}

TEST_F(Motion, GravityPullsOnlyBodiesThatUseIt) {
    Body* falling = body({0, 10, 0}, true);
    Body* floating = body({5, 10, 0}, false);
    engine.runFrames(50);
    // Stepwise integration of one second: g·dt²·n(n+1)/2 = 5.0 m.
    EXPECT_NEAR(falling->object().transform().position().y, 10.0f - 5.0f, 0.05f);
    EXPECT_NEAR(floating->object().transform().position().y, 10.0f, 1e-4f);
    // This body has floated for 50 frames, so the switch has to work on a body already being
    // simulated.
    floating->useGravity = true;  // a field write takes effect at the next step
    engine.runFrames(1);
    EXPECT_LT(floating->velocity().y, 0.0f);
}

TEST_F(Motion, DragSlowsABodyDown) {
    Body* b = body();
    b->drag = 1;
    b->setVelocity({10, 0, 0});
    engine.runFrames(50);
    // Each step divides the velocity by 1 + drag * dt = 1.02, leaving about 3.715 after 50 steps.
    // Continuous decay would give 3.679, which is outside the tolerance.
    EXPECT_NEAR(b->velocity().x, 10.0f / std::pow(1.02f, 50.0f), 0.01f);
    b->drag = 0;
    const float v = b->velocity().x;
    engine.runFrames(10);
    EXPECT_NEAR(b->velocity().x, v, 1e-4f);
}

TEST_F(Motion, TorqueSpinsUpToTheLimit) {
    Body* b = body();
    // Without angular drag the spin carries over unchanged from one stage of the test to the next.
    b->angularDrag = 0;
    b->addTorque({0, 0.1f, 0}, ForceMode::Impulse);
    engine.runFrames(1);
    EXPECT_GT(b->angularVelocity().y, 0.0f);
    EXPECT_NEAR(b->angularVelocity().x, 0.0f, 1e-5f);
    // The body has turned only about Y, so its own Y axis still matches the world's and the new
    // spin adds to the old.
    b->addRelativeTorque({0, 100, 0}, ForceMode::VelocityChange);
    engine.runFrames(1);
    // The change asks for 100, but the default maxAngularVelocity holds the total at 7.
    EXPECT_NEAR(glm::length(b->angularVelocity()), 7.0f, 1e-3f);
    // The limit must rise before the next torque is stepped, or the spin would be held at 7 again.
    b->maxAngularVelocity = 1000;  // spent shells spin freely
    b->addTorque({0, 100, 0}, ForceMode::VelocityChange);
    engine.runFrames(1);
    EXPECT_GT(b->angularVelocity().y, 100.0f);
}

TEST_F(Motion, AForceOffCentreAlsoTurns) {
    Body* b = body();
    b->angularDrag = 0;
    b->addForceAtPosition({0, 0, 1}, b->position() + Vec3(1, 0, 0), ForceMode::Impulse);
    engine.runFrames(1);
    // The offset adds spin but takes nothing from the linear change: an impulse of 1 on 1 kg still
    // gives 1 m/s.
    EXPECT_NEAR(b->velocity().z, 1.0f, 1e-4f);
    EXPECT_LT(b->angularVelocity().y, 0.0f);  // (1,0,0) × (0,0,1) = (0,-1,0)
}

TEST_F(Motion, KinematicBodiesFollowTheirObjectAndIgnoreForces) {
    Body* b = body({0, 10, 0}, true);
    b->isKinematic = true;
    engine.runFrames(1);
    b->addForce({100, 0, 0}, ForceMode::VelocityChange);
    engine.runFrames(20);
    // Exact comparison is meant: neither gravity nor the velocity change may shift a kinematic
    // body at all.
    EXPECT_EQ(b->object().transform().position(), Vec3(0, 10, 0));
    b->object().transform().setPosition({0, 10, 8});
    engine.runFrames(1);
    auto hit = world.raycast({0, 10, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    // The volume followed the transform to z = 8, so its near surface is at 8 - 0.5 = 7.5.
    EXPECT_NEAR(hit->distance, 7.5f, 1e-3f);
    b->isKinematic = false;  // handed to the simulation: it falls from where it stands
    engine.runFrames(10);
    // Ten steps of gravity drop it by about 0.2, enough to pass 9.9.
    EXPECT_LT(b->object().transform().position().y, 9.9f);
    EXPECT_NEAR(b->object().transform().position().z, 8.0f, 1e-3f);
}

TEST_F(Motion, AKinematicBodyPushesADynamicOne) {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    Body* crate = ball("Crate", {0, 0.5f, 2}, 0.5f, true)->getComponent<Body>();
    Body* pusher = ball("Pusher", {0, 0.5f, 0}, 0.5f, false, true)->getComponent<Body>();
    // The pusher travels 50 * 0.05 = 2.5 in all. The spheres touch once it reaches z = 1, after 20
    // frames, and from then on the crate has to stay about 1 ahead, ending near 3.5 or beyond.
    for (int i = 0; i < 50; ++i) {
        pusher->object().transform().translate({0, 0, 0.05f});
        engine.runFrames(1);
    }
    EXPECT_GT(crate->object().transform().position().z, 3.0f);
}

TEST_F(Motion, TeleportingADynamicBodyMovesIt) {
    Body* b = body();
    b->setVelocity({1, 0, 0});
    engine.runFrames(5);
    b->object().transform().setPosition({-20, 3, 0});
    engine.runFrames(1);
    // The velocity survives the teleport, so the one step after it adds 1 * 0.02 to the new
    // position.
    EXPECT_NEAR(b->object().transform().position().x, -20.0f + 0.02f, 1e-4f);
    EXPECT_NEAR(b->object().transform().position().y, 3.0f, 1e-4f);
}

TEST_F(Motion, TimeScaleZeroFreezesBodies) {
    Body* b = body({0, 10, 0}, true);
    b->setVelocity({1, 0, 0});
    // No game time passes at scale 0, so the position must match exactly, while the velocity is
    // kept for when time resumes.
    engine.clock().timeScale = 0;
    engine.runFrames(30);
    EXPECT_EQ(b->object().transform().position(), Vec3(0, 10, 0));
    engine.clock().timeScale = 1;
    engine.runFrames(1);
    EXPECT_GT(b->object().transform().position().x, 0.0f);
}

TEST_F(Motion, SlowMotionWithAShrunkStepMovesByScaledTime) {
    // Bullet time: a tenth of the speed, with the fixed step shrunk to match.
    Body* b = body();
    b->setVelocity({0, 0, 10});
    engine.clock().timeScale = 0.1f;
    // A frame now advances 0.02 * 0.1 = 0.002 s of game time, so the shrunk step keeps one step
    // per frame. At 10 m/s, 50 such steps cover 1 m.
    engine.clock().fixedDeltaTime = 0.002f;
    engine.runFrames(50);  // one real second, a tenth of a second of game time
    EXPECT_NEAR(b->object().transform().position().z, 1.0f, 0.01f);
}

TEST_F(Motion, SleepingBodiesStayUntilWoken) {
    Body* b = body({0, 10, 0}, true);
    b->sleep();
    EXPECT_TRUE(b->isSleeping());
    engine.runFrames(20);
    // Gravity is on, so a single simulated step would already break this exact match.
    EXPECT_EQ(b->object().transform().position().y, 10.0f);
    b->addForce({0, 1, 0}, ForceMode::Impulse);  // a push wakes it
    engine.runFrames(1);
    EXPECT_FALSE(b->isSleeping());
}

TEST_F(PhysicsTest, SceneFilesPlaceVolumesAndBodies) {
    // Crate and Pill are queried below. Ball and Cone are only loaded, to cover a disabled volume
    // and a mesh with triangles.
    engine.loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Crate", "layer": 31, "position": [0, 0, 5], "scale": [2, 2, 2], "components": [
            {"type": "BoxVolume", "size": [1, 1, 1], "center": [0, 0, 0], "isTrigger": false},
            {"type": "Body", "mass": 3, "useGravity": false, "isKinematic": true, "drag": 0.5,
             "angularDrag": 0.1, "maxAngularVelocity": 20}]},
        {"name": "Pill", "position": [0, 0, 20], "components": [
            {"type": "CapsuleVolume", "radius": 0.5, "height": 3, "direction": 2, "isTrigger": true}]},
        {"name": "Ball", "components": [{"type": "SphereVolume", "radius": 0.25, "enabled": false}]},
        {"name": "Cone", "components": [{"type": "MeshVolume", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                                         "triangles": [0, 1, 2], "convex": false}]}
    ]})");
    auto crate = PhysicsWorld::of(engine).raycast({0, 0, 0}, {0, 0, 1}, 100, layerBit(31));
    ASSERT_TRUE(crate);
    // The scaled box is 2 deep, so its near face is at 5 - 1 = 4.
    EXPECT_NEAR(crate->distance, 4.0f, 1e-3f);  // the object's scale doubles the box
    ASSERT_TRUE(crate->body);
    EXPECT_FLOAT_EQ(crate->body->mass, 3);
    // Starts at z = 10, beyond the crate, so only the pill lies ahead.
    auto pill = PhysicsWorld::of(engine).raycast({0, 0, 10}, {0, 0, 1}, 100, layerBit(0));
    ASSERT_TRUE(pill);
    // The height includes the round caps: the near tip is at 20 - 1.5 = 18.5, which is 8.5 from
    // the origin of the ray. Lying across the ray, the capsule would be hit at 9.5.
    EXPECT_NEAR(pill->distance, 8.5f, 1e-3f);  // a capsule along Z, 3 long end to end
    EXPECT_TRUE(pill->volume->isTrigger);
}

}  // namespace
}  // namespace longshot::testing
