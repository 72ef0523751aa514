/*
 * Adds a light to its engine's RenderWorld when it awakes, and registers the component's fields by
 * name.
 */
#include "platform/render/light.h"

#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"

namespace longshot {

void Light::awake() { RenderWorld::of(engine()).add(*this); }

LONGSHOT_REGISTER(Light) {
    // These numbers must follow the declaration order of LightType, which starts at 0.
    registerEnum<LightType>("LightType", {{"Directional", 0}, {"Point", 1}, {"Spot", 2}});
    registerComponent<Light, Behaviour>("Light")
        .field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("spotAngle", &Light::spotAngle)
        .field("shadows", &Light::shadows);
}

}  // namespace longshot
