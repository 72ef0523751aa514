#pragma once
// The object the weapons hang from. It carries the animated roll and yaw offsets that the weapon
// adds to its own angles (gun sway from the last shot's roll kick, strafing, turning), places
// itself at the sights controller's pose offset, and points the weapon at the deadzone aim.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class FpsPlayer;

class WeaponPivot : public Behaviour {
public:
    float animatedRollOffset = 0;  // degrees (state)
    float animatedYawOffset = 0;   // degrees (state)
    bool deadzoneZooming = false;  // aiming while in aim-deadzone mode (state)
    float kickSway = 1;            // share of the roll kick taken into the roll offset
    float swayRecovery = 6;        // fraction of the sway eased away per second
    float yawSway = 0.5f;          // degrees of yaw offset per unit of look input
    float poseSpeed = 10;          // fraction of the pose gap closed per second

    Ref<FpsPlayer> player;

protected:
    void awake() override;
    void update() override;

private:
    Vec3 initialPosition_{0, 0, 0};
    float lastKick_ = 0;
};

}  // namespace longshot
