// The impact effects service: surfaces by tag, bullet marks and tracers.
#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/impact_effects.h"

using namespace longshot;

namespace {

// Fetches the effects service belonging to the engine after a scene exists, then runs one frame
// before the test starts using it.
struct ImpactFixture : ::testing::Test {
    Engine engine;
    ImpactEffects* fx = nullptr;
    void SetUp() override {
        engine.newScene();
        fx = &ImpactEffects::of(engine);
        engine.frame();
    }
    SceneObject* surface(const std::string& tag) {
        SceneObject* o = engine.activeScene()->createObject("Surface " + tag);
        o->tag = tag;
        return o;
    }
    // Builds a hit by hand, so bullet marks can be tested without casting a ray. The tag is copied
    // from the object because the hit carries its own, and the normal points along -z, out of the
    // wall.
    static RaycastHit hitAt(SceneObject* o, Vec3 p) {
        RaycastHit h;
        h.point = p;
        h.normal = Vec3(0, 0, -1);
        h.object = o;
        h.tag = o->tag;
        return h;
    }
};

TEST_F(ImpactFixture, EffectsFollowTheSurfaceTag) {
    // Only Metal is added by the test. Flesh and Wood have to work with the settings the service
    // already has.
    ImpactSurface metal;
    metal.tag = "Metal";
    metal.burst = 5;
    metal.color = Color{0.2f, 0.2f, 0.9f, 1};
    fx->surfaces.push_back(metal);
    struct Case {
        const char* tag;
        int particles;
        float red;
    } cases[] = {{"Metal", 5, 0.2f}, {"Flesh", 16, 0.55f}, {"Wood", 12, 0.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        auto* v = surface(c.tag)->addComponent<BoxVolume>();
        // Effects from earlier cases are still alive because no time passes inside the loop. The
        // count is therefore compared with the one before, and the new effect is taken from the
        // back.
        std::size_t before = fx->activeEffects().size();
        fx->spawnImpact(v, Vec3(0, 1, 2), Vec3(0, 0, -1));
        auto effects = fx->activeEffects();
        ASSERT_EQ(effects.size(), before + 1);
        auto* p = effects.back()->getComponentInChildren<ParticleEmitter>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->particleCount(), c.particles);
        EXPECT_FLOAT_EQ(p->startColor.r, c.red);
    }
    // Runs past the lifetime, after which the effects of all three cases must be gone.
    engine.runSeconds(fx->effectLifetime + 0.1);
    EXPECT_TRUE(fx->activeEffects().empty());
}

TEST_F(ImpactFixture, BulletMarksAreCappedAndTheOldestIsReused) {
    fx->maxMarks = 3;
    SceneObject* wall = surface("Concrete");
    SceneObject* firstMark = nullptr;
    // With a cap of 3, the marks at x = 0, 1 and 2 are new, the one at x = 3 takes over the first
    // and the one at x = 4 the second. That is why firstMark, taken while it is the only mark,
    // must end up at x = 3. The expected distance of 0.005 is the gap between a mark and the point
    // that was hit.
    for (int i = 0; i < 5; ++i) {
        fx->spawnBulletMark(hitAt(wall, Vec3(float(i), 1, 5)));
        if (i == 0) firstMark = fx->marks().front();
    }
    auto marks = fx->marks();
    EXPECT_EQ(marks.size(), 3u);
    // The fourth mark took the first one's place.
    EXPECT_NEAR(glm::distance(firstMark->transform().position(), Vec3(3, 1, 5)), 0.005f, 1e-4f);
}

TEST_F(ImpactFixture, FleshTakesNoBulletMarks) {
    // Uses the same hit as a wall would get, so the tag alone decides that no mark appears.
    fx->spawnBulletMark(hitAt(surface("Flesh"), Vec3(0, 1, 5)));
    EXPECT_TRUE(fx->marks().empty());
}

TEST_F(ImpactFixture, TracersAreShortLivedLinesOfTheRightLength) {
    auto* water = surface("Water");
    water->transform().setPosition(Vec3(0, -5, 0));
    auto* box = water->addComponent<BoxVolume>();
    // Centred at y = -5 and 4 high, the water spans y = -7 to -3. The first shot starts above it
    // at y = 1 and the other two start inside.
    box->size = Vec3(10, 4, 10);
    box->isTrigger = true;
    engine.frame();
    // The shot above the water keeps its full 50 m. Under water the swim distance limits the line,
    // so 2 gives 2 m and 0 gives no tracer at all.
    struct Case {
        Vec3 origin;
        float swim;
        bool shown;
        float length;
    } cases[] = {{Vec3(0, 1, 0), 2, true, 50}, {Vec3(0, -5, 0), 2, true, 2}, {Vec3(0, -5, 0), 0, false, 0}};
    for (const auto& c : cases) {
        fx->spawnTracer(Vec3(0, 0, 1), c.origin, 50, c.swim, false);
        auto tracers = fx->activeTracers();
        ASSERT_EQ(tracers.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        auto* line = tracers.front()->getComponent<LineRenderer>();
        ASSERT_EQ(line->positionCount(), 2);
        EXPECT_NEAR(glm::distance(line->positions[0], line->positions[1]), c.length, 1e-3f);
        // Lets the tracer expire before the next case, which expects to count only its own.
        engine.runSeconds(fx->tracerLifetime + 0.05);
        EXPECT_TRUE(fx->activeTracers().empty());
    }
}

TEST_F(ImpactFixture, AShotAtThePlayerEndsShortOfTheEyeAndOneBesideItDoesNot) {
    SceneObject* eye = engine.activeScene()->createObject("Eye");
    // The player's eye is set up as a camera on an object tagged MainCamera, 1.8 m above the
    // origin.
    eye->tag = "MainCamera";
    eye->addComponent<Camera>();
    eye->transform().setPosition(Vec3(0, 1.8f, 0));
    // From 20 m away, a shot that would reach the eye ends 1.5 m short of it, at 20 - 1.5 = 18.5.
    // The grazing shot passes about 0.54 m from the eye, since its offsets are 0.5 and 0.2, and is
    // still shortened. At 3 m to the side it isn't. A length of 0 means that no tracer is
    // expected.
    struct Case {
        Vec3 origin;
        bool playerShot;
        float length;
    } cases[] = {
        {Vec3(0, 1.8f, 20), false, 18.5f},   // straight at the eye: stops 1.5 m short
        {Vec3(0.5f, 1.6f, 20), false, 18.5f},  // grazing the head: the same
        {Vec3(3, 1.8f, 20), false, 50},      // 3 m beside the player: full length
        {Vec3(0, 1.8f, -20), false, 50},     // from behind and away: the eye is behind its start
        {Vec3(0, 1.8f, 1), false, 0},        // from closer than the clearance: not drawn
    };
    for (const auto& c : cases) {
        const Vec3 dir = c.origin.z > 0 ? Vec3(0, 0, -1) : Vec3(0, 0, -1);
        fx->spawnTracer(dir, c.origin, 50, 0, c.playerShot);
        auto tracers = fx->activeTracers();
        ASSERT_EQ(tracers.size(), c.length > 0 ? 1u : 0u) << c.origin.x << " " << c.origin.z;
        if (c.length > 0) {
            auto* line = tracers.front()->getComponent<LineRenderer>();
            // Measured from the origin of the shot and not from the line's first point, so it
            // checks where the tracer ends.
            EXPECT_NEAR(glm::distance(c.origin, line->positions[1]), c.length, 0.05f) << c.origin.x << " " << c.origin.z;
        }
        engine.runSeconds(fx->tracerLifetime + 0.05);
    }
}

}  // namespace
