/*
 * Switches between the player's view and a cinema camera, and moves the player to a given place.
 * Both jobs first call resolve, which fills in parts not set by hand. Entering the cinema view
 * records whether the camera, weapons and body were on before turning them off, and leaving puts
 * those recorded states back, so the two must alternate; toggleCinemaView keeps them in turn
 * through cinemaView.
 */
#include "platform/shooter/camera_mover.h"

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/ui/canvas_group.h"

namespace longshot {
namespace {
void enableCameras(SceneObject& o, bool on) {
    for (Camera* c : o.getComponents<Camera>()) c->setEnabled(on);
}
}  // namespace

void CameraMover::awake() { resolve(); }

// Safe to repeat, since it fills empty references and leaves set ones alone. Later calls can pick
// up parts that did not exist at awake.
void CameraMover::resolve() {
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    FpsPlayer* p = player.get();
    if (!p) return;
    // The player may not have woken yet, so its own references are filled before the lookups below
    // read them.
    p->resolveParts();
    if (!playerCamera)
        if (Camera* c = p->object().getComponentInChildren<Camera>(true)) playerCamera = &c->object();
    if (!weaponsObject)
        if (WeaponHolder* h = p->weaponHolder.get()) weaponsObject = &h->object();
    if (!bodyObject)
        if (CameraController* cc = p->cameraController.get()) bodyObject = cc->thirdPersonBody;
}

void CameraMover::toggleCinemaView() {
    resolve();
    if (cinemaView) leaveCinema();
    else enterCinema();
}

void CameraMover::enterCinema() {
    FpsPlayer* p = player.get();
    // The player's actions stop where they are: no pull, no aim, no held buttons.
    if (p) {
        // The pull is cancelled while the weapons object is still active; it is switched off
        // further down.
        if (WeaponHolder* h = p->weaponHolder.get()) h->cancelWeaponPull();
        p->zoomed = false;
        if (InputState* in = p->input.get()) in->setLocked(true);
        if (MovementController* mv = p->movement.get()) mv->velocity = Vec3(0);
    }
    if (SceneObject* cam = playerCamera.get()) {
        Camera* c = cam->getComponent<Camera>();
        // The first camera's state stands for the whole object: on leaving, it is applied to each
        // camera there.
        cameraWasEnabled_ = c && c->enabled();
        enableCameras(*cam, false);
    }
    if (SceneObject* w = weaponsObject.get()) {
        // Weapons the game had already hidden must stay hidden after the view ends, so the earlier
        // state is kept and not assumed to be on.
        weaponsWereActive_ = w->activeSelf();
        w->setActive(false);
    }
    if (SceneObject* b = bodyObject.get()) {
        bodyWasActive_ = b->activeSelf();
        b->setActive(false);
    }
    if (CanvasGroupManager* g = onScreenControls.get()) guarded([&] { g->DeactiveGroup(); }, "hide on-screen controls");
    if (SceneObject* cine = cinemaCamera.get()) {
        cine->setActive(true);
        enableCameras(*cine, true);
    }
    // Remembered apart from cinemaCamera, because setCinemaCamera may name another camera while
    // the view is on. Leaving must turn off the one that was turned on.
    shownCinema_ = cinemaCamera;
    cinemaView = true;
}

void CameraMover::leaveCinema() {
    // Only the cinema camera's view goes: its object may be the one that asked for the view.
    if (SceneObject* cine = shownCinema_.get()) enableCameras(*cine, false);
    shownCinema_ = nullptr;
    // The recorded states are put back as they were: a body that was inactive on entry, as in
    // first person, stays inactive.
    if (SceneObject* cam = playerCamera.get()) enableCameras(*cam, cameraWasEnabled_);
    if (SceneObject* w = weaponsObject.get()) w->setActive(weaponsWereActive_);
    if (SceneObject* b = bodyObject.get()) b->setActive(bodyWasActive_);
    if (CanvasGroupManager* g = onScreenControls.get()) guarded([&] { g->ActivateGroup(); }, "show on-screen controls");
    if (FpsPlayer* p = player.get())
        if (InputState* in = p->input.get()) in->setLocked(false);
    cinemaView = false;
}

// A movement controller gets the move as a teleport. Without one the player's transform is set
// directly, and without a player this component's own object moves. The look angles go to the look
// controller when there is one, so the view turns along with the move.
void CameraMover::moveTo(const Vec3& position, float horizontal, float vertical) {
    resolve();
    FpsPlayer* p = player.get();
    MovementController* mv = p ? p->movement.get() : nullptr;
    if (mv) mv->teleport(position);
    else (p ? p->object() : object()).transform().setPosition(position);
    if (LookController* look = p ? p->look.get() : nullptr) look->setAngles(horizontal, vertical);
}

// Takes just the marker's turn about the vertical axis: a marker with Euler angles (10, 90, 0)
// leaves the player looking level at 90 degrees. A null marker does nothing.
void CameraMover::moveToObject(SceneObject* marker) {
    if (!marker) return;
    const Vec3 heading = marker->transform().eulerAngles();
    moveTo(marker->transform().position(), heading.y, 0);
}

LONGSHOT_REGISTER(CameraMover) {
    registerComponent<CameraMover, Behaviour>("CameraMover")
        .field("cinemaCamera", &CameraMover::cinemaCamera)
        .field("cinemaView", &CameraMover::cinemaView).hidden()
        .field("playerCamera", &CameraMover::playerCamera)
        .field("weaponsObject", &CameraMover::weaponsObject)
        .field("bodyObject", &CameraMover::bodyObject)
        .field("onScreenControls", &CameraMover::onScreenControls)
        .field("player", &CameraMover::player)
        .op("ToggleCinemaView", &CameraMover::toggleCinemaView)
        .op("SetCinemaCamera", &CameraMover::setCinemaCamera)
        .op("MoveToObject", &CameraMover::moveToObject);
}

}  // namespace longshot
