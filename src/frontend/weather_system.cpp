/*
 * Dresses a level for its stored weather in a single pass at creation. awake reads the detail
 * setting and the weather number, then each case swaps the ground texture, hides the other
 * weathers' decorations and, where detail allows, shows its own. Fog, sky and camera background
 * change together, so that they agree. CustomSkybox can replace the sky material afterwards.
 */
#include "frontend/weather_system.h"

#include "platform/render/camera.h"
#include "platform/render/render_settings.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {
// These numbers are compared with the stored CurrentWeather value, so renumbering them would
// change what existing saves mean. ForestWeather has no case of its own below: it is handled by
// the default, as is any unknown number.
enum Weather { SnowWeather = 0, ForestWeather = 1, ZombieFog = 2, ZombieGround = 3 };
constexpr float kZombieGroundScale = 15;
constexpr float kZombieFogDensity = 0.05f;

void showAll(std::vector<Ref<SceneObject>>& objects, bool on) {
    for (Ref<SceneObject>& o : objects) need(o, "decoration").setActive(on);
}
}  // namespace

WeatherSystem* WeatherSystem::Instance() { return findInstance(GlobalRefrence); }

void WeatherSystem::retexture(const AssetRef<Texture>& texture, float scale) {
    // Edits the shared material in place, so any other renderer using the same material changes
    // with the ground.
    Material& m = need(need(Ground, "Ground").sharedMaterial(), "Ground's material");
    m.mainTexture = texture;
    m.mainTextureScale = {scale, scale};
}

void WeatherSystem::solidBackground(Color c) {
    // Removes the sky and lets the camera fill the background with one colour. Callers pass their
    // fog colour, so distant objects fade into a background of the same shade.
    RenderWorld::of(engine()).settings().skybox = AssetRef<Material>();
    Camera& cam = need(MainRenderCamera, "MainRenderCamera");
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = c;
}

void WeatherSystem::awake() {
    guarded([&] {
        CurrentActiveQuality = engine().prefs().getInt(keys::Quality, 0);
        // A missing key reads as 0, which is snow and not the forest default of the switch.
        const int w = engine().prefs().getInt(keys::CurrentWeather, 0);
        // Quality 0 is low detail, and also what a missing key gives.
        const bool detail = CurrentActiveQuality != 0;
        RenderSettings& look = RenderWorld::of(engine()).settings();

        switch (w) {
            case SnowWeather:
                retexture(Snow, 1);
                showAll(ForestObjects, false);
                // At low detail the snow decorations are neither shown nor hidden here; they stay
                // as the scene has them.
                if (detail) {
                    showAll(SnowObjects, true);
                    look.fog = true;
                    look.fogColor = FogSnow;
                    // Fog density is not set for snow, so the scene's own value applies.
                    solidBackground(FogSnow);
                }
                showAll(ZombieObjects, false);
                break;
            // Both zombie weathers share ground and decorations. Fog, its density and the flat
            // background belong to ZombieFog; ZombieGround keeps the fog, sky and camera that the
            // scene has.
            case ZombieFog:
            case ZombieGround:
                retexture(Zombie, kZombieGroundScale);
                showAll(ForestObjects, false);
                showAll(SnowObjects, false);
                if (detail) {
                    showAll(ZombieObjects, true);
                    if (w == ZombieFog) {
                        look.fog = true;
                        look.fogColor = FogZombie;
                        look.fogDensity = kZombieFogDensity;
                        solidBackground(FogZombie);
                    }
                }
                break;
            default:
                retexture(Forest, 1);
                showAll(SnowObjects, false);
                showAll(ZombieObjects, false);
                if (detail) showAll(ForestObjects, true);
                // Unlike the other cases, this one sets fog, sky and camera at low detail too;
                // only the forest decorations depend on the detail setting.
                look.fog = false;
                look.skybox = Skybox;
                need(MainRenderCamera, "MainRenderCamera").clearFlags = CameraClear::Sky;
                break;
        }
    }, "creation");
}

void WeatherSystem::CustomSkybox(AssetRef<Material> Mat) {
    // The camera's clear mode is not touched: after solidBackground it goes on filling with its
    // flat colour whatever sky is set here.
    guarded([&] { RenderWorld::of(engine()).settings().skybox = Mat; }, "CustomSkybox");
}

LONGSHOT_REGISTER(WeatherSystem) {
    registerComponent<WeatherSystem, Behaviour>("WeatherSystem")
        .field("Skybox", &WeatherSystem::Skybox)
        .field("MainRenderCamera", &WeatherSystem::MainRenderCamera)
        .field("Ground", &WeatherSystem::Ground)
        .field("Forest", &WeatherSystem::Forest)
        .field("Snow", &WeatherSystem::Snow)
        .field("Zombie", &WeatherSystem::Zombie)
        .field("FogForest", &WeatherSystem::FogForest)
        .field("FogSnow", &WeatherSystem::FogSnow)
        .field("FogZombie", &WeatherSystem::FogZombie)
        .field("SnowObjects", &WeatherSystem::SnowObjects)
        .field("ForestObjects", &WeatherSystem::ForestObjects)
        .field("ZombieObjects", &WeatherSystem::ZombieObjects)
        .field("CurrentActiveQuality", &WeatherSystem::CurrentActiveQuality)
        .op("CustomSkybox", &WeatherSystem::CustomSkybox);
}

}  // namespace longshot
