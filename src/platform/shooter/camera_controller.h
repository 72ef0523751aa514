#pragma once
// On the main camera: first or third person, and where the camera sits relative to the player
// (at the movement controller's camera height, pulled back by the zoom distance in third person).
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class MovementController;

class CameraController : public Behaviour {
public:
    bool thirdPerson = false;
    bool rotating = false;       // the third-person camera is being turned around the player
    float zoomDistance = 0;      // current pull-back (state)
    float thirdPersonDistance = 3;
    float zoomSpeed = 6;         // fraction of the distance gap closed per second

    Ref<SceneObject> playerObj;
    Ref<SceneObject> weaponObj;
    Ref<SceneObject> thirdPersonBody;

    void setThirdPerson(bool value) { thirdPerson = value; }

protected:
    void awake() override;
    void lateUpdate() override;

private:
    Ref<MovementController> movement_;
    Vec3 placed_{0, 0, 0};  // the designer's placement of the camera
};

}  // namespace longshot
