/*
 * Builds a small level from JSON text, adds the settings prefab and checks how the stored weather
 * and quality change the ground, fog, sky, cameras and decorations. Each load stores the
 * preferences first, then loads the scene and runs one frame, and the checks read the live objects
 * afterwards. One engine serves a whole test, so a stored preference carries over from one load to
 * the next unless it is overwritten or deleted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/quality_manager.h"
#include "frontend/set_camera_flags.h"
#include "frontend/weather_system.h"
#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"

namespace longshot {
namespace {

// A level scene as a mission scene carries it: its own look first, then the settings prefab
// pointed at the scene's camera, ground and decorations.
std::string levelScene(bool decorationsActive) {
    const std::string a = decorationsActive ? "true" : "false";
    // The starting values are chosen so that a change shows. KillCam begins with "Nothing", which
    // no weather expects, and mask 1. Grass starts shown and Bushes hidden, so forcing both on,
    // forcing both off and leaving them alone give three different results.
    return R"({"objects": [
      {"name": "Look", "components": [{"type": "SceneRenderSettings", "fog": false, "fogColor": [0.5, 0.5, 0.5, 1],
                                       "fogDensity": 0.01, "skybox": "assets/frontend/menu_sky.material.json"}]},
      {"name": "Camera", "components": [{"type": "Camera", "clearFlags": "Sky"}]},
      {"name": "KillCam", "components": [{"type": "Camera", "clearFlags": "Nothing", "cullingMask": 1}, {"type": "SetCameraFlags"}]},
      {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "Plane", "materials": ["assets/frontend/ground/ground.material.json"]}]},
      {"name": "Snow", "active": )" + a + R"(}, {"name": "Trees", "active": )" + a + R"(}, {"name": "Wrecks", "active": )" + a + R"(},
      {"name": "Grass", "active": true}, {"name": "Bushes", "active": false},
      {"prefab": "prefabs/level_settings.prefab.json", "overrides": [
        {"component": "WeatherSystem", "fields": {"MainRenderCamera": "/Camera", "Ground": "/Ground",
          "SnowObjects": ["/Snow"], "ForestObjects": ["/Trees"], "ZombieObjects": ["/Wrecks"]}},
        {"component": "QualityManager", "fields": {"ObjectsToChange": ["/Grass", "/Bushes"]}}]}
    ]})";
}

struct LevelSettings : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
    }
    // A negative weather leaves the stored value untouched, while quality is written on each call.
    // The function has to return void because ASSERT_NE leaves it with a plain return, which ends
    // this helper but not the calling test.
    void load(int weather, int quality, bool decorationsActive = true) {
        if (weather >= 0) engine->prefs().setInt(keys::CurrentWeather, weather);
        engine->prefs().setInt(keys::Quality, quality);
        ASSERT_NE(engine->loadSceneText(levelScene(decorationsActive), "level.scene.json"), nullptr);
        engine->runFrames(1);
    }
    bool on(const char* path) { return engine->findObject(path)->activeSelf(); }
    // The lookup is repeated on each call, so fetch the camera again after a load instead of
    // keeping the reference. The path must exist, as nothing checks for null.
    Camera& camera(const char* path) { return *engine->findObject(path)->getComponent<Camera>(); }
    WeatherSystem& weather() { return *WeatherSystem::Instance(); }
    RenderSettings& look() { return RenderWorld::of(*engine).settings(); }
    Material& ground() { return *engine->findObject("/Ground")->getComponent<Renderer>()->sharedMaterial(); }
};

TEST_F(LevelSettings, EachWeatherAtEachDetailLevel) {
    for (int w = 0; w <= 3; ++w)
        for (int q = 0; q <= 2; ++q) {
            SCOPED_TRACE(::testing::Message() << "weather " << w << " quality " << q);
            load(w, q);
            const bool detail = q != 0;
            WeatherSystem& ws = weather();
            EXPECT_EQ(ws.CurrentActiveQuality, q);

            // Weathers 2 and 3 share one ground texture, repeated 15 times; 0 and 1 have their own
            // at scale 1.
            const Texture* want = w == 0 ? ws.Snow.get() : w == 1 ? ws.Forest.get() : ws.Zombie.get();
            const float scale = w >= 2 ? 15.0f : 1.0f;
            EXPECT_EQ(ground().mainTexture.get(), want);
            EXPECT_EQ(ground().mainTextureScale, Vec2(scale, scale));

            // Authored shown: a weather's own set stays shown, the others go.
            EXPECT_EQ(on("/Snow"), w == 0);
            EXPECT_EQ(on("/Trees"), w == 1);
            EXPECT_EQ(on("/Wrecks"), w >= 2);

            // Fog needs both a foggy weather and a quality above 0. Weather 2 at quality 1 gives
            // fog at density 0.05, no skybox and a camera cleared to the fog colour. The same
            // weather at quality 0 leaves fog off and the main camera on the sky, though KillCam
            // still gets the solid colour. Weather 3 has no fog at any quality.
            const bool fogChanged = detail && (w == 0 || w == 2);
            EXPECT_EQ(look().fog, fogChanged);
            if (fogChanged) {
                const Color c = w == 0 ? ws.FogSnow : ws.FogZombie;
                EXPECT_EQ(look().fogColor, c);
                // Only weather 2 sets a density of its own; weather 0 keeps the 0.01 authored in
                // the scene.
                EXPECT_FLOAT_EQ(look().fogDensity, w == 2 ? 0.05f : 0.01f);
                EXPECT_EQ(look().skybox.get(), nullptr);
                EXPECT_EQ(camera("/Camera").clearFlags, CameraClear::SolidColor);
                EXPECT_EQ(camera("/Camera").backgroundColor, c);
            } else if (w == 1) {
                // This branch does not look at the quality, so weather 1 must bring its own sky
                // even at quality 0.
                EXPECT_EQ(look().skybox.get(), ws.Skybox.get());
                EXPECT_EQ(camera("/Camera").clearFlags, CameraClear::Sky);
            } else {
                // Reached by weather 3 at each quality, and by weathers 0 and 2 at quality 0.
                EXPECT_EQ(look().skybox.path(), "assets/frontend/menu_sky.material.json");  // the scene's own
                EXPECT_EQ(camera("/Camera").clearFlags, CameraClear::Sky);
            }

            // The secondary camera follows the weather whatever the detail level.
            Camera& kill = camera("/KillCam");
            if (w == 0 || w == 2) {
                EXPECT_EQ(kill.clearFlags, CameraClear::SolidColor);
                EXPECT_EQ(kill.backgroundColor, w == 0 ? ws.FogSnow : ws.FogZombie);
            } else {
                EXPECT_EQ(kill.clearFlags, CameraClear::Sky);
            }

            // Decorations of the detail level: 2 leaves them as authored.
            EXPECT_EQ(on("/Grass"), q != 0);
            // Bushes are authored hidden, so only quality 1 shows them: 0 hides both objects, 1
            // shows both, and 2 keeps Grass shown and Bushes hidden.
            EXPECT_EQ(on("/Bushes"), q == 1);
        }
}

TEST_F(LevelSettings, HighDetailShowsTheWeathersHiddenDecorations) {
    for (int w = 0; w <= 3; ++w) {
        SCOPED_TRACE(w);
        // With all three sets authored hidden, quality 1 has to switch the matching one on.
        // Quality 0 switches none on, although in the test above it leaves a matching set that was
        // authored shown visible.
        load(w, 1, false);
        EXPECT_EQ(on("/Snow"), w == 0);
        EXPECT_EQ(on("/Trees"), w == 1);
        EXPECT_EQ(on("/Wrecks"), w >= 2);
        load(w, 0, false);
        EXPECT_FALSE(on("/Snow") || on("/Trees") || on("/Wrecks"));
    }
}

TEST_F(LevelSettings, AMissingWeatherIsSnowAndAnUnknownOneIsForest) {
    // The key is deleted first and load(-1) does not write it back, so the weather is truly absent
    // when the scene loads.
    engine->prefs().deleteKey(keys::CurrentWeather);
    load(-1, 1);
    EXPECT_EQ(ground().mainTexture.get(), weather().Snow.get());
    // 9 lies outside the weathers 0 to 3 and must give the forest ground, with KillCam on the sky.
    load(9, 1);
    EXPECT_EQ(ground().mainTexture.get(), weather().Forest.get());
    EXPECT_EQ(camera("/KillCam").clearFlags, CameraClear::Sky);
}

TEST_F(LevelSettings, TheSecondaryCameraTakesTheRunManagersActionMask) {
    // The hook is static, so it is set before the load that uses it and cleared straight after, or
    // it would affect later loads too. The mask 0x2001 has bits 0 and 13 set, which tells it apart
    // from the authored mask of 1.
    SetCameraFlags::actionCamLayerMask = [](Engine&) { return std::optional<LayerMask>(0x2001u); };
    load(1, 1);
    SetCameraFlags::actionCamLayerMask = nullptr;
    EXPECT_EQ(camera("/KillCam").cullingMask, 0x2001u);
    load(1, 1);  // a scene without a run manager keeps the camera's own mask
    EXPECT_EQ(camera("/KillCam").cullingMask, 1u);
}

TEST_F(LevelSettings, CustomSkyboxSetsTheScenesSky) {
    // Weather 3 keeps the scene's own sky, so the check below can only pass through the
    // CustomSkybox call.
    load(3, 1);
    auto sky = engine->findObject("/LevelSettings")->getComponent<WeatherSystem>()->Skybox;
    weather().CustomSkybox(sky);
    EXPECT_EQ(look().skybox.get(), sky.get());
}

}  // namespace
}  // namespace longshot
