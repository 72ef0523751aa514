/*
 * Checks particle emission, quality presets, fog, and the light and ambient settings that a scene
 * file can carry. The emitter tests advance the engine by whole frames and count live particles,
 * so their numbers follow from frame time, timeScale, rate and lifetime. Quality level and current
 * render settings are reached through static calls, but they last differently: the level survives
 * a new scene, while the fog settings go back to their defaults. Tests that depend on the level
 * therefore set it themselves first.
 */
#include <gtest/gtest.h>

#include "platform/render/light.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/render_settings.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

using namespace longshot;

namespace {

// Rate and lifetime together fix the steady count: 10 per second, each living 0.5 s, leaves 5
// alive. SetUp runs before each test, so changes to the emitter don't carry over.
struct EmitterFixture : ::testing::Test {
    Engine engine;  // 0.02 s per frame
    ParticleEmitter* emitter = nullptr;
    void SetUp() override {
        SceneObject* o = engine.newScene()->createObject("Smoke");
        emitter = o->addComponent<ParticleEmitter>();
        emitter->emissionRate = 10;
        emitter->startLifetime = 0.5f;
    }
};

}  // namespace

TEST_F(EmitterFixture, EmitsAtItsRateAndStopsEmitting) {
    EXPECT_TRUE(emitter->isPlaying());  // plays on creation
    engine.runFrames(50);               // 1 s at 10 per second, each living 0.5 s
    EXPECT_EQ(emitter->particleCount(), 5);
    emitter->Stop();
    EXPECT_FALSE(emitter->isPlaying());
    // 10 frames are 0.2 s, enough for the oldest of the five to pass 0.5 s but not the youngest.
    // The 20 frames after that bring the total to 0.6 s since Stop(), longer than any particle
    // lives.
    engine.runFrames(10);
    EXPECT_LT(emitter->particleCount(), 5);  // none new; the oldest run out
    engine.runFrames(20);
    EXPECT_EQ(emitter->particleCount(), 0);
    emitter->Emit(3);  // a burst works while stopped
    EXPECT_EQ(emitter->particleCount(), 3);
    emitter->Clear();
    EXPECT_EQ(emitter->particleCount(), 0);
}

TEST_F(EmitterFixture, FreezesWhileTimeIsStoppedAndRunsSlowInSlowMotion) {
    // With emission stopped, the four particles of the burst are the only ones, so a change in the
    // count can only come from ageing.
    emitter->Stop();
    emitter->Emit(4);
    engine.clock().timeScale = 0;
    engine.runFrames(100);
    EXPECT_EQ(emitter->particleCount(), 4);  // no ageing, no emission
    ASSERT_FALSE(emitter->particles().empty());
    EXPECT_FLOAT_EQ(emitter->particles()[0].age, 0);

    engine.clock().timeScale = 0.1f;  // 0.002 s of particle time per frame
    engine.runFrames(200);            // 0.4 s: still alive
    EXPECT_EQ(emitter->particleCount(), 4);
    // Together 260 frames at 0.002 s make 0.52 s, just past the lifetime. Frames run at timeScale
    // 0 add nothing to the age.
    engine.runFrames(60);  // past 0.5 s
    EXPECT_EQ(emitter->particleCount(), 0);
}

TEST_F(EmitterFixture, MovesParticlesAlongItsForwardAxis) {
    emitter->Stop();
    // Without spread the particle leaves exactly along the forward axis, so its place can be
    // computed: 2 units per second for 0.2 s is 0.4 on X and nothing on Z. The 0.2 s also stays
    // inside the 0.5 s lifetime.
    emitter->spreadAngle = 0;
    emitter->startSpeed = 2;
    emitter->transform().setEulerAngles({0, 90, 0});  // forward is +X
    emitter->Emit(1);
    engine.runFrames(10);  // 0.2 s
    ASSERT_EQ(emitter->particleCount(), 1);
    const Vec3 p = emitter->particles()[0].position;
    EXPECT_NEAR(p.x, 0.4f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
}

// Two limits apply and the smaller one wins. At level 2 the emitter's own maxParticles is reached
// first, at level 0 the preset's cap. Both must stay below the 2000 asked for, or the burst would
// no longer reach them.
TEST_F(EmitterFixture, QualityPresetCapsParticles) {
    emitter->Stop();
    QualitySettings::setQualityLevel(2);
    emitter->Emit(2000);
    EXPECT_EQ(emitter->particleCount(), emitter->maxParticles);
    // Without this the second burst would start from a full emitter, and the count would not show
    // the lower cap.
    emitter->Clear();
    QualitySettings::setQualityLevel(0);
    emitter->Emit(2000);
    EXPECT_EQ(emitter->particleCount(), QualitySettings::presets()[0].particleCap);
}

TEST(QualitySettingsTest, PresetsAreNumberedAndOutliveScenes) {
    Engine engine;
    engine.newScene();
    ASSERT_EQ(QualitySettings::presets().size(), 3u);
    EXPECT_EQ(QualitySettings::names(), (std::vector<std::string>{"Low", "Medium", "High"}));
    const auto& p = QualitySettings::presets();
    EXPECT_FALSE(p[0].shadows);
    EXPECT_TRUE(p[1].shadows && !p[1].softShadows);
    EXPECT_TRUE(p[2].shadows && p[2].softShadows);
    EXPECT_LT(p[0].particleCap, p[1].particleCap);
    EXPECT_LT(p[1].particleCap, p[2].particleCap);
    EXPECT_LT(p[0].drawDistance, p[1].drawDistance);

    // Out-of-range levels are clamped to the nearest preset: with three presets, 7 becomes 2 and
    // -3 becomes 0.
    struct Case {
        int set, expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-3, 0}};
    for (const Case& c : cases) {
        QualitySettings::setQualityLevel(c.set);
        EXPECT_EQ(QualitySettings::qualityLevel(), c.expected) << "set " << c.set;
    }
    QualitySettings::setQualityLevel(0);
    engine.newScene();
    EXPECT_EQ(QualitySettings::qualityLevel(), 0);
    EXPECT_EQ(QualitySettings::current().name, "Low");
}

// A factor of 1 means no fog and 0 means full fog. Linear at 20 gives (30 - 20) / (30 - 10) = 0.5,
// and beyond the end distance it stays at 0. Exponential at 10 gives exp(-0.1 * 10); squared at 20
// gives exp(-(0.1 * 20)^2) = exp(-4).
TEST(RenderSettingsTest, FogFactorByMode) {
    RenderSettings s;
    s.fog = true;
    s.fogStartDistance = 10;
    s.fogEndDistance = 30;
    s.fogDensity = 0.1f;
    struct Case {
        FogMode mode;
        float distance, factor;
    } cases[] = {
        {FogMode::Linear, 0, 1},       {FogMode::Linear, 20, 0.5f},  {FogMode::Linear, 50, 0},
        {FogMode::Exponential, 0, 1},  {FogMode::Exponential, 10, std::exp(-1.0f)},
        {FogMode::ExponentialSquared, 10, std::exp(-1.0f)}, {FogMode::ExponentialSquared, 20, std::exp(-4.0f)},
    };
    for (const Case& c : cases) {
        s.fogMode = c.mode;
        EXPECT_NEAR(s.fogFactor(c.distance), c.factor, 1e-5f) << static_cast<int>(c.mode) << " at " << c.distance;
    }
    // The mode is still ExponentialSquared from the last case, which at 1000 would give
    // practically 0, so the 1 comes from the switch alone.
    s.fog = false;
    EXPECT_EQ(s.fogFactor(1000), 1);
}

TEST(RenderSettingsTest, SceneSetsItsOwnFogAndTheNextSceneStartsClean) {
    Engine engine;
    engine.loadSceneText(R"({"scene": "Fog", "objects": [
        {"name": "Look", "components": [
            {"type": "SceneRenderSettings", "fog": true, "fogMode": "Linear", "fogColor": [1, 0, 0], "fogDensity": 0.05}
        ]}]})");
    EXPECT_TRUE(RenderSettings::current().fog);
    EXPECT_EQ(RenderSettings::current().fogMode, FogMode::Linear);
    EXPECT_FLOAT_EQ(RenderSettings::current().fogDensity, 0.05f);
    // Written through current() and read back through the engine's RenderWorld, which shows that
    // both reach the same settings.
    RenderSettings::current().fog = false;  // as a sniper scope does
    EXPECT_FALSE(RenderWorld::of(engine).settings().fog);
    engine.newScene();
    EXPECT_FALSE(RenderSettings::current().fog);
    // Fog was already switched off by hand above, so the density is the check that shows the
    // reset: it must leave the file's 0.05 for the default.
    EXPECT_FLOAT_EQ(RenderSettings::current().fogDensity, RenderSettings{}.fogDensity);
}

// The sun and ambient light as docs/render-ui-input.md tells designers to write them: the light's
// own `type` sits in the "fields" block, since `type` beside it names the component.
TEST(RenderSettingsTest, DocumentedSunFragmentGivesAShadowedDirectionalSunAndHemisphereAmbient) {
    Engine engine;
    engine.loadSceneText(R"({"scene": "Lit", "objects": [
        {"name": "Sun", "rotation": [50, -30, 0], "components": [
          {"type": "Light", "color": [1, 0.96, 0.88, 1], "intensity": 1, "shadows": true,
           "fields": {"type": "Directional"}}]},
        {"name": "Look", "components": [
          {"type": "SceneRenderSettings", "ambientMode": "Hemisphere", "ambientLight": [0.5, 0.55, 0.62, 1],
           "ambientGroundColor": [0.3, 0.27, 0.22, 1]}]},
        {"name": "Lamp", "components": [{"type": "Light"}]}]})");
    Light* sun = engine.findObject("/Sun")->getComponent<Light>();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->type, LightType::Directional);
    EXPECT_TRUE(sun->shadows);
    EXPECT_FLOAT_EQ(sun->color.b, 0.88f);
    // A pitch of 50 degrees gives a forward y of -sin(50°), about -0.77, so the limit of -0.7 also
    // catches a wrong sign or swapped angles.
    EXPECT_LT(sun->object().transform().forward().y, -0.7f);  // shining down onto the level
    EXPECT_EQ(RenderSettings::current().ambientMode, AmbientMode::Hemisphere);
    EXPECT_FLOAT_EQ(RenderSettings::current().ambientGroundColor.r, 0.3f);
    // Without the block a light is a point light.
    EXPECT_EQ(engine.findObject("/Lamp")->getComponent<Light>()->type, LightType::Point);
}

// Scene files name components by these strings, so a component registered under another name fails
// here. The operations are looked up by name in the same way.
TEST(RenderRegistryTest, ComponentsAreRegisteredForSceneFiles) {
    for (const char* name : {"Camera", "MeshRenderer", "LineRenderer", "Light", "ParticleEmitter", "SceneRenderSettings"})
        EXPECT_NE(Registry::instance().find(name), nullptr) << name;
    const TypeInfo* p = Registry::instance().find("ParticleEmitter");
    ASSERT_NE(p, nullptr);
    for (const char* op : {"Emit", "Play", "Stop"}) EXPECT_NE(p->findOp(op), nullptr) << op;
}
