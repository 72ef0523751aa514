#pragma once
// Takes the view away from the player and gives it back: the cinema view hides the player's
// camera, weapons, body and on-screen controls and shows the cinema camera; a second toggle
// restores what was there. Also moves the rig to a place with given look angles.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class CanvasGroupManager;
class FpsPlayer;

class CameraMover : public Behaviour {
public:
    Ref<SceneObject> cinemaCamera;
    bool cinemaView = false;  // (state)

    // The player's parts; found through the player when not set.
    Ref<SceneObject> playerCamera;
    Ref<SceneObject> weaponsObject;
    Ref<SceneObject> bodyObject;
    Ref<CanvasGroupManager> onScreenControls;
    Ref<FpsPlayer> player;

    void toggleCinemaView();
    void setCinemaCamera(SceneObject* camera) { cinemaCamera.reset(camera); }
    // World position, horizontal and vertical look angles.
    void moveTo(const Vec3& position, float horizontal, float vertical);
    // To a marker's position, facing along its heading.
    void moveToObject(SceneObject* marker);

protected:
    void awake() override;

private:
    void enterCinema();
    void leaveCinema();
    void resolve();

    bool cameraWasEnabled_ = true;
    bool weaponsWereActive_ = true;
    bool bodyWasActive_ = true;
    Ref<SceneObject> shownCinema_;  // the cinema camera the view switched to
};

}  // namespace longshot
