/*
 * Sets up the camera on its own object at start: first the culling mask, then the background from
 * the stored weather. The mask comes from the installed function or, without one, from a lookup by
 * name in the registry, which avoids a dependency on the mission library.
 */
#include "frontend/set_camera_flags.h"

#include "frontend/weather_system.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"

namespace longshot {

namespace {
std::optional<LayerMask> maskByName(Engine& e) {
    const TypeInfo* type = Registry::instance().find("GamePlayManager");
    if (!type) return std::nullopt;
    const FieldInfo* field = type->findField("ActionCamLayerMask");
    // The kind is checked before the untyped field pointer is cast to LayerMask below.
    if (!field || field->type->kind != FieldKind::LayerMask) return std::nullopt;
    Component* manager = e.findFirst(*type, true);
    if (!manager) return std::nullopt;
    return *static_cast<const LayerMask*>(field->get(static_cast<const void*>(manager)));
}
}  // namespace

void SetCameraFlags::start() {
    Camera& cam = need(object().getComponent<Camera>(), "camera on this object");
    MainRenderCamera.reset(&cam);
    // An installed function replaces the lookup entirely: if it returns nothing, the camera keeps
    // its own mask.
    const std::optional<LayerMask> mask = actionCamLayerMask ? actionCamLayerMask(engine()) : maskByName(engine());
    if (mask) cam.cullingMask = *mask;

    const int w = engine().prefs().getInt(keys::CurrentWeather, 0);
    // A missing key reads as 0, so snow is the default.
    if (w != 0 && w != 2) {
        cam.clearFlags = CameraClear::Sky;
        return;
    }
    cam.clearFlags = CameraClear::SolidColor;
    if (WeatherSystem* weather = WeatherSystem::Instance())
        cam.backgroundColor = w == 0 ? weather->FogSnow : weather->FogZombie;
}

LONGSHOT_REGISTER(SetCameraFlags) {
    registerComponent<SetCameraFlags, Behaviour>("SetCameraFlags")
        .field("MainRenderCamera", &SetCameraFlags::MainRenderCamera);
}

}  // namespace longshot
