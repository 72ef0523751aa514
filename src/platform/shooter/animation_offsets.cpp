/*
 * Turns the player's ground speed into a walk bob. Waking takes the movement controller from the
 * player above when none is set; update then advances a phase by the distance walked and derives
 * the roll and position offsets from it.
 */
#include "platform/shooter/animation_offsets.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/movement_controller.h"

namespace longshot {

void AnimationOffsets::awake() {
    if (!movement)
        if (FpsPlayer* p = object().getComponentInParent<FpsPlayer>()) movement = p->movement;
}

void AnimationOffsets::update() {
    const float dt = engine().clock().deltaTime();
    if (dt <= 0) return;
    MovementController* mv = movement.get();
    // Vertical speed is left out. In the air or without a controller the speed is 0, so the
    // offsets drop to zero while the phase keeps its place.
    const float speed = mv && mv->grounded ? glm::length(Vec2(mv->velocity.x, mv->velocity.z)) : 0.0f;
    constexpr float kTwoPi = 6.2831853f;
    // At 4 m/s, 0.02 s adds 0.08 m * 1.6 = 0.128 cycles, about 0.8 radians.
    bobPhase = std::fmod(bobPhase + speed * dt * bobFrequency * kTwoPi, kTwoPi);
    // The bob fades in with speed, up to a full walk.
    const float strength = std::min(1.0f, speed / 4.0f);
    weaponRoll = std::sin(bobPhase) * bobRollAmount * strength;
    // The absolute cosine dips twice per cycle: lowest as the sway crosses the centre, highest at
    // either side.
    bobPosition = Vec3(std::sin(bobPhase) * bobSideways, -std::fabs(std::cos(bobPhase)) * bobHeight, 0) * strength;
}

LONGSHOT_REGISTER(AnimationOffsets) {
    registerComponent<AnimationOffsets, Behaviour>("AnimationOffsets")
        .field("weaponRoll", &AnimationOffsets::weaponRoll).hidden()
        .field("bobPosition", &AnimationOffsets::bobPosition).hidden()
        .field("bobPhase", &AnimationOffsets::bobPhase).hidden()
        .field("bobRollAmount", &AnimationOffsets::bobRollAmount)
        .field("bobHeight", &AnimationOffsets::bobHeight)
        .field("bobSideways", &AnimationOffsets::bobSideways)
        .field("bobFrequency", &AnimationOffsets::bobFrequency)
        .field("movement", &AnimationOffsets::movement);
}

}  // namespace longshot
