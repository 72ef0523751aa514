/*
 * Each unpaused frame turns look input and pending recoil into two angles, limits them and writes
 * them to the body and the camera. The path through update is input, deadzone, recoil,
 * clampAngles, apply, then the easing of the kick. The camera's local rotation is shared with
 * whoever kicks it, so it is treated as a base from the pitch times a kick. lastCameraBase_ holds
 * the base that apply last wrote; without it a turn of the view could not be told from a kick.
 */
#include "platform/shooter/look_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/rig_weapon.h"

namespace longshot {

void LookController::awake() {
    if (!body) body = &object();
    if (!cameraObject)
        if (Camera* c = object().getComponentInChildren<Camera>(true)) cameraObject = &c->object();
    if (!input) input = object().getComponentInParent<InputState>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    if (SceneObject* cam = cameraObject.get()) lastCameraBase_ = cam->transform().localRotation();
}

// Pending recoil is cleared before the angles are placed, otherwise the next frames would pull the
// view off the asked angles. A kick already on the camera survives, because apply carries it over.
void LookController::setAngles(float horizontal, float vertical) {
    horizontalAngle = horizontal;
    verticalAngle = vertical;
    recoilX = recoilY = 0;
    deadzoneX = deadzoneY = 0;
    clampAngles();
    apply();
}

void LookController::clampAngles() {
    verticalAngle = std::clamp(verticalAngle, minimumY, maximumY);
    // The default limits span 720 degrees, so turning is free, and fmod keeps the sign: 370
    // becomes 10 and -370 becomes -10. With limits of -60 and 60 the angle stops there.
    if (maximumX - minimumX < 360) {
        horizontalAngle = std::clamp(horizontalAngle, minimumX, maximumX);
    } else {
        // Free turning: keep the number small so that precision never drifts.
        horizontalAngle = std::fmod(horizontalAngle, 360.0f);
    }
    pitchInput = verticalAngle;
}

void LookController::update() {
    Clock& clock = engine().clock();
    if (clock.timeScale <= 0) return;
    const float dt = clock.deltaTime();

    float dx = 0, dy = 0;
    if (InputState* in = input.get()) {
        float sens = sensitivity;
        FpsPlayer* p = player.get();
        if (p && p->zoomed)
            if (RigWeapon* w = p->currentWeapon()) sens *= w->rigSettings().zoomSensitivity;
        dx = in->lookX * sens;
        dy = in->lookY * sens;
    }

    if (dzAiming) {
        // The aim moves inside the deadzone first; the view turns with what spills over.
        float right = 48, up = 31, down = 12;
        if (FpsPlayer* p = player.get())
            if (RigWeapon* w = p->currentWeapon()) {
                RigWeaponSettings s = w->rigSettings();
                right = s.horizontalDZ, up = s.verticalDZUpper, down = s.verticalDZLower;
            }
        const float nx = deadzoneX + dx, ny = deadzoneY + dy;
        deadzoneX = std::clamp(nx, -right, right);
        deadzoneY = std::clamp(ny, -down, up);
        // With right at 48, an aim at 40 and an input of 12, nx is 52; the aim stops at 48 and the
        // view turns by the remaining 4.
        dx = nx - deadzoneX;
        dy = ny - deadzoneY;
    } else {
        deadzoneX = deadzoneY = 0;
    }

    horizontalAngle += dx;
    verticalAngle += dy;

    // A recovery of 10 and a frame of 0.02 s give a share of 0.2, so a recoil of 5 moves the view
    // by 1 and leaves 4. The cap at 1 keeps a long frame from working in more than is pending.
    const float share = std::min(1.0f, recoilRecovery * dt);
    const float workX = recoilX * share, workY = recoilY * share;
    recoilX -= workX;
    recoilY -= workY;
    if (std::fabs(recoilX) < 1e-3f) recoilX = 0;
    if (std::fabs(recoilY) < 1e-3f) recoilY = 0;
    horizontalAngle += workX;
    verticalAngle += workY;

    // Clamped after the recoil, so a shot cannot push the view past the limits; recoil worked in
    // at a limit is spent all the same.
    clampAngles();
    apply();

    // A kick put on the camera since the last frame eases back towards the view.
    if (SceneObject* cam = cameraObject.get(); cam && dt > 0) {
        Transform& t = cam->transform();
        // apply has just put the camera on this same base, so taking it out leaves the kick alone,
        // and easing that towards the identity does not disturb the pitch.
        const Quat base = euler(-verticalAngle, 0, 0);
        const Quat kick = glm::inverse(base) * t.localRotation();
        const Quat eased = glm::slerp(kick, Quat(1, 0, 0, 0), std::min(1.0f, kickRecovery * dt));
        t.setLocalRotation(base * eased);
    }
}

void LookController::apply() {
    if (SceneObject* b = body.get()) b->transform().setLocalRotation(euler(0, horizontalAngle, 0));
    if (SceneObject* cam = cameraObject.get()) {
        Transform& t = cam->transform();
        // Keep whatever kick sits on top of the previous base.
        const Quat kick = placed_ ? glm::inverse(lastCameraBase_) * t.localRotation() : Quat(1, 0, 0, 0);
        const Quat base = euler(-verticalAngle, 0, 0);
        t.setLocalRotation(base * kick);
        // Has to be the base just written, since the next call divides it out to find the kick.
        lastCameraBase_ = base;
        placed_ = true;
    }
}

LONGSHOT_REGISTER(LookController) {
    registerComponent<LookController, Behaviour>("LookController")
        .field("horizontalAngle", &LookController::horizontalAngle)
        .field("verticalAngle", &LookController::verticalAngle)
        .field("minimumX", &LookController::minimumX)
        .field("maximumX", &LookController::maximumX)
        .field("minimumY", &LookController::minimumY)
        .field("maximumY", &LookController::maximumY)
        .field("sensitivity", &LookController::sensitivity)
        .field("recoilX", &LookController::recoilX)
        .field("recoilY", &LookController::recoilY)
        .field("recoilRecovery", &LookController::recoilRecovery)
        .field("kickRecovery", &LookController::kickRecovery)
        .field("dzAiming", &LookController::dzAiming)
        .field("deadzoneX", &LookController::deadzoneX).hidden()
        .field("deadzoneY", &LookController::deadzoneY).hidden()
        .field("pitchInput", &LookController::pitchInput).hidden()
        .field("body", &LookController::body)
        .field("cameraObject", &LookController::cameraObject)
        .field("input", &LookController::input)
        .field("player", &LookController::player)
        .op("Apply", &LookController::apply);
}

}  // namespace longshot
