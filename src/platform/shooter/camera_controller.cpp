/*
 * Places the camera in its parent's space after the frame's updates. Waking finds the player and
 * weapon objects and records the designer's placement; lateUpdate then rebuilds the position from
 * that record, the movement controller's height and an eased pull-back. Flipping thirdPerson just
 * changes the target that the pull-back eases to.
 */
#include "platform/shooter/camera_controller.h"

#include <algorithm>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/weapon_holder.h"

namespace longshot {

void CameraController::awake() {
    FpsPlayer* p = object().getComponentInParent<FpsPlayer>();
    if (!playerObj && p) playerObj = &p->object();
    if (!weaponObj)
        if (WeaponHolder* h = object().getComponentInChildren<WeaponHolder>(true)) weaponObj = &h->object();
    if (SceneObject* po = playerObj.get()) movement_ = po->getComponent<MovementController>();
    // Kept because lateUpdate overwrites the local position; starting from the current one would
    // add the pull-back again each frame.
    placed_ = transform().localPosition();
}

void CameraController::lateUpdate() {
    const float dt = engine().clock().deltaTime();
    Transform& t = transform();
    const float target = thirdPerson ? thirdPersonDistance : 0.0f;
    // With zoomSpeed 6 and a 0.02 s frame, 12% of the gap closes: from 0 towards 3 the first step
    // is 0.36. The cap at 1 stops a long frame from overshooting.
    zoomDistance += (target - zoomDistance) * std::min(1.0f, zoomSpeed * dt);
    // Easing alone only creeps closer, so the last millimetre is snapped.
    if (std::abs(target - zoomDistance) < 1e-3f) zoomDistance = target;
    Vec3 p = placed_;
    if (MovementController* mv = movement_.get()) p.y = mv->cameraHeight;
    // Pulled back along the view in third person.
    p += t.localRotation() * Vec3(0, 0, -zoomDistance);
    t.setLocalPosition(p);
}

LONGSHOT_REGISTER(CameraController) {
    registerComponent<CameraController, Behaviour>("CameraController")
        .field("thirdPerson", &CameraController::thirdPerson)
        .field("rotating", &CameraController::rotating)
        .field("zoomDistance", &CameraController::zoomDistance).hidden()
        .field("thirdPersonDistance", &CameraController::thirdPersonDistance)
        .field("zoomSpeed", &CameraController::zoomSpeed)
        .field("playerObj", &CameraController::playerObj)
        .field("weaponObj", &CameraController::weaponObj)
        .field("thirdPersonBody", &CameraController::thirdPersonBody)
        .op("SetThirdPerson", &CameraController::setThirdPerson);
}

}  // namespace longshot
