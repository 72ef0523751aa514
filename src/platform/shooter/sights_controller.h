#pragma once
// Aiming and the weapon's pose offsets: the zoomed flag from the zoom button, the field of view,
// the reloading flag, the climb offset, side sway and how much of the walk roll the weapon takes.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class AnimationOffsets;
class Camera;
class FpsPlayer;

class SightsController : public Behaviour {
public:
    bool reloading = false;
    float climbOffset = 0;          // lowers the weapon while climbing (written by the weapon)
    float sideSway = 0;             // smoothed sideways look motion (state)
    float weaponRollBobFactor = 0;  // share of the walk roll applied to the weapon, 0..1 (state)
    float swayAmount = 1.5f;
    float defaultFieldOfView = 65;
    float zoomSpeed = 10;           // fraction of the field-of-view gap closed per second
    Vec3 weaponOffset{0, 0, 0};     // the weapon pivot's pose offset (state)

    Ref<FpsPlayer> player;
    Ref<AnimationOffsets> animationOffsets;
    Ref<Camera> camera;

protected:
    void awake() override;
    void update() override;

private:
    void resolve();
};

}  // namespace longshot
