/*
 * Works out each frame whether the player is aiming, and from that the field of view, the look
 * sway, the walk roll share and the weapon's pose offset. The zoomed flag lives on the player, is
 * settled first, and steers everything after it. Settings come from the current weapon on each
 * update, so a weapon switch shows at once in the targets. The pose is written to weaponOffset
 * without smoothing; WeaponPivot reads it there and eases towards it.
 */
#include "platform/shooter/sights_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/rig_weapon.h"

namespace longshot {

void SightsController::awake() { resolve(); }

// Fills in just the references that are not set yet, so ones assigned beforehand are kept. The
// search starts at the player's object, or at this object when no player is found above it.
void SightsController::resolve() {
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    FpsPlayer* p = player.get();
    SceneObject& root = p ? p->object() : object();
    if (!animationOffsets) animationOffsets = root.getComponentInChildren<AnimationOffsets>(true);
    if (!camera) camera = root.getComponentInChildren<Camera>(true);
}

void SightsController::update() {
    Clock& clock = engine().clock();
    const float dt = clock.deltaTime();
    // While paused nothing moves, and the zoomed flag keeps its value.
    if (clock.timeScale <= 0 || dt <= 0) return;
    FpsPlayer* p = player.get();
    if (!p) return;
    InputState* in = p->input.get();
    MovementController* mv = p->movement.get();
    RigWeapon* weapon = p->currentWeapon();
    // With no weapon the default settings are used, so the view and pose still ease to sensible
    // values, while blocked keeps aiming off.
    const RigWeaponSettings s = weapon ? weapon->rigSettings() : RigWeaponSettings{};

    // Aiming: a press starts it, letting go ends it; whatever clears the flag (a reload, the
    // game) holds until the next press.
    const bool blocked = !weapon || !s.canZoom || reloading || (mv && (mv->sprinting || mv->hideWeapon)) ||
                         (mv && !mv->grounded && !s.canJumpZoom);
    // Release and blocking are tested before the press, so a press made while blocked is lost.
    // Holding the button until the block ends does not start the aim, since zoomPress is needed
    // for that.
    if (!in || !in->zoomHold || blocked) p->zoomed = false;
    else if (in->zoomPress) p->zoomed = true;

    if (Camera* cam = camera.get()) {
        const float fov = p->zoomed ? s.zoomFOV : defaultFieldOfView;
        // Closes a share of the remaining gap: at zoomSpeed 10 and dt 0.02 the share is 0.2, so
        // going from 65 to 55 the first step gives 63. The cap of 1 keeps a long frame from
        // overshooting the target.
        cam->fieldOfView += (fov - cam->fieldOfView) * std::min(1.0f, zoomSpeed * dt);
    }

    const float look = in ? in->lookX : 0.0f;
    // Aiming cuts the sway to 0.3 of the weapon's zoomed amount: with swayAmount 1.5 and a weapon
    // scale of 1, the factor on lookX falls from 1.5 to 0.45.
    const float sway = look * swayAmount * (p->zoomed ? s.swayAmountZoomed * 0.3f : s.swayAmountUnzoomed);
    sideSway += (sway - sideSway) * std::min(1.0f, 8 * dt);

    const bool walking = mv && mv->moving && mv->grounded;
    // The roll share heads for 1 when walking from the hip, 0.25 when walking while aiming, and 0
    // when standing or in the air.
    const float rollTarget = walking ? (p->zoomed ? 0.25f : 1.0f) : 0.0f;
    weaponRollBobFactor += (rollTarget - weaponRollBobFactor) * std::min(1.0f, 6 * dt);

    // Pose: hip, aim, backstab or sprint, lowered while crouching or walking, and the climb drop.
    Vec3 pose = s.unzoomPosition;
    // The order is the priority: aiming beats backstab, which beats sprint.
    if (p->zoomed) pose = s.zoomPosition;
    else if (p->backstabPossible) pose = s.backstabPosition;
    else if (mv && mv->sprinting) pose = s.sprintPosition;
    // Crouch offsets are added to whichever unzoomed pose was chosen. From the default hip pose,
    // crouching on the move gives x = -0.02 - 0.005 = -0.025 and y = 0.0127 - 0.01 = 0.0027.
    // Aiming skips them so the sights stay lined up.
    if (mv && mv->crouched && !p->zoomed) {
        pose.x += s.crouchXPosition;
        pose.y += mv->moving ? s.crouchWalkYPosition : s.crouchYPosition;
    } else if (walking && !p->zoomed) {
        pose.y += s.walkYPosition;
    }
    // Added last and in every pose, aiming included.
    pose.y += climbOffset;
    weaponOffset = pose;
}

LONGSHOT_REGISTER(SightsController) {
    registerComponent<SightsController, Behaviour>("SightsController")
        .field("reloading", &SightsController::reloading).hidden()
        .field("climbOffset", &SightsController::climbOffset).hidden()
        .field("sideSway", &SightsController::sideSway).hidden()
        .field("weaponRollBobFactor", &SightsController::weaponRollBobFactor).hidden()
        .field("swayAmount", &SightsController::swayAmount)
        .field("defaultFieldOfView", &SightsController::defaultFieldOfView)
        .field("zoomSpeed", &SightsController::zoomSpeed)
        .field("weaponOffset", &SightsController::weaponOffset).hidden()
        .field("player", &SightsController::player)
        .field("animationOffsets", &SightsController::animationOffsets)
        .field("camera", &SightsController::camera);
}

}  // namespace longshot
