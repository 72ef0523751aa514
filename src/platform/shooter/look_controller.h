#pragma once
// Turns the body about the vertical axis and the camera about its side axis from look input.
// Recoil X (yaw) and Y (pitch) are worked into the view a little each frame, so a shot climbs
// the view smoothly and the climb stays; the recoil left to work in falls back to zero. A kick
// that a weapon puts straight on the camera's rotation is kept and eased away.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class FpsPlayer;
class InputState;

class LookController : public Behaviour {
public:
    float horizontalAngle = 0;  // degrees, about the vertical axis
    float verticalAngle = 0;    // degrees, positive looks up
    // Horizontal limits; a range of 360 degrees or more turns freely.
    float minimumX = -360, maximumX = 360;
    float minimumY = -85, maximumY = 85;
    float sensitivity = 2;      // degrees per unit of look input
    float recoilX = 0, recoilY = 0;
    float recoilRecovery = 10;  // fraction of the recoil worked in per second
    float kickRecovery = 8;     // fraction of a camera kick eased away per second

    // Aim-deadzone mode: look input first moves the aim inside the weapon's deadzone and turns
    // the view only with what spills over.
    bool dzAiming = false;
    float deadzoneX = 0, deadzoneY = 0;  // aim offset inside the deadzone, degrees (state)
    float pitchInput = 0;                // the view's pitch with recoil, degrees up (state)

    Ref<SceneObject> body;          // turned about the vertical axis; this object when not set
    Ref<SceneObject> cameraObject;  // turned about its side axis; the camera below when not set
    Ref<InputState> input;
    Ref<FpsPlayer> player;

    // Sets both angles at once (within the limits) and drops pending recoil.
    void setAngles(float horizontal, float vertical);
    // Places body and camera for the current angles now.
    void apply();

protected:
    void awake() override;
    void update() override;

private:
    void clampAngles();
    Quat lastCameraBase_{1, 0, 0, 0};
    bool placed_ = false;
};

}  // namespace longshot
