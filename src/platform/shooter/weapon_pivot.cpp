/*
 * Moves the weapon's pivot each frame towards its resting place plus the pose and bob offsets, and
 * turns it to the deadzone aim. It reads the player's look, input, movement and sights parts, and
 * does without any that are absent. The roll and yaw sways are worked out here but only stored in
 * their fields; the pivot's own rotation does not use them.
 */
#include "platform/shooter/weapon_pivot.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/rig_weapon.h"
#include "platform/shooter/sights_controller.h"

namespace longshot {

void WeaponPivot::awake() {
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    // Taken once, before update moves the pivot, since every later target is measured from it.
    // Reading it again later would build old offsets into the rest position.
    initialPosition_ = transform().localPosition();
}

void WeaponPivot::update() {
    Clock& clock = engine().clock();
    const float dt = clock.deltaTime();
    if (clock.timeScale <= 0 || dt <= 0) return;
    FpsPlayer* p = player.get();
    if (!p) return;
    LookController* look = p->look.get();
    InputState* in = p->input.get();
    MovementController* mv = p->movement.get();
    SightsController* sights = p->sights.get();
    RigWeapon* weapon = p->currentWeapon();

    deadzoneZooming = p->zoomed && look && look->dzAiming;

    // Each new roll kick throws the gun; the sway eases back to rest.
    const float ease = std::min(1.0f, swayRecovery * dt);
    const float kick = weapon ? weapon->randZkick() : 0.0f;
    // A kick counts when its value changes, so one that stays the same over many frames is added
    // once. A change back to 0 adds nothing but makes the next kick count, even one of the same
    // size.
    if (kick != lastKick_) {
        animatedRollOffset += kick * kickSway;
        lastKick_ = kick;
    }
    // Runs in the kick's own frame too, so part of a new kick is already taken off before the
    // frame ends.
    animatedRollOffset -= animatedRollOffset * ease;
    const float turn = in ? in->lookX : 0.0f;
    const float strafe = mv ? mv->inputX : 0.0f;
    // The gun lags behind the motion, hence the minus sign, and strafing counts half as much as
    // turning: with both at 1 the target is -1.5 times yawSway.
    const float yawTarget = -(turn + strafe * 0.5f) * yawSway;
    animatedYawOffset += (yawTarget - animatedYawOffset) * ease;

    // Pose from the sights controller plus the walk bob, smoothed.
    Vec3 target = initialPosition_;
    // Without a sights controller the target is simply the rest position.
    if (sights) {
        target += sights->weaponOffset;
        if (AnimationOffsets* a = sights->animationOffsets.get()) target += a->bobPosition;
    }
    Transform& t = transform();
    // Covers a share of the remaining distance, a quarter when poseSpeed * dt is 0.25; the cap of
    // 1 stops a long frame from going past the target.
    t.setLocalPosition(t.localPosition() + (target - t.localPosition()) * std::min(1.0f, poseSpeed * dt));
    // In deadzone mode the weapon points where the aim sits inside the deadzone.
    const Vec3 aim = look && look->dzAiming ? Vec3(-look->deadzoneY, look->deadzoneX, 0) : Vec3(0);
    // Set outright with no easing, so the weapon follows the aim without delay and snaps back to
    // no rotation when deadzone aiming ends.
    t.setLocalRotation(euler(aim));
}

LONGSHOT_REGISTER(WeaponPivot) {
    registerComponent<WeaponPivot, Behaviour>("WeaponPivot")
        .field("animatedRollOffset", &WeaponPivot::animatedRollOffset).hidden()
        .field("animatedYawOffset", &WeaponPivot::animatedYawOffset).hidden()
        .field("deadzoneZooming", &WeaponPivot::deadzoneZooming).hidden()
        .field("kickSway", &WeaponPivot::kickSway)
        .field("swayRecovery", &WeaponPivot::swayRecovery)
        .field("yawSway", &WeaponPivot::yawSway)
        .field("poseSpeed", &WeaponPivot::poseSpeed)
        .field("player", &WeaponPivot::player);
}

}  // namespace longshot
