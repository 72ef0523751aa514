/*
 * Adds a small turn to the object's local rotation on each update, scaled by the real time since
 * the last frame: at 30 degrees per second, a 0.02 second frame adds 0.6 degrees.
 */
#include "frontend/weapon_turntable.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void WeaponTurntable::update() {
    Transform& t = transform();
    const float dt = engine().clock().realDeltaTime();
    t.setLocalRotation(t.localRotation() * euler(0, degreesPerSecond * dt, 0));
}

LONGSHOT_REGISTER(WeaponTurntable) {
    registerComponent<WeaponTurntable, Behaviour>("WeaponTurntable").field("degreesPerSecond", &WeaponTurntable::degreesPerSecond);
}

}  // namespace longshot
