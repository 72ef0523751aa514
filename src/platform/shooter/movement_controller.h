#pragma once
// Walks the player's capsule over the ground: stick or key input, walk, sprint, crouch, prone,
// jump, grounded and falling distance, water. The capsule sits on a kinematic body and moves by
// sweeps against the ground mask at each fixed step; presses are taken once per frame.
#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Body;
class CapsuleVolume;
class FpsPlayer;
class InputState;

class MovementController : public Behaviour {
public:
    float walkSpeed = 4;
    float sprintSpeed = 7;
    float crouchSpeed = 2;
    float proneSpeed = 1;
    float swimSpeed = 3;
    float jumpHeight = 1.2f;
    float standingHeight = 2;   // capsule height when standing; taken from the capsule at creation
    float crouchHeightFactor = 0.6f;
    float proneHeightFactor = 0.3f;
    float postureSpeed = 4;     // height factor change per second
    float standingCameraHeight = 0.8f;  // camera height above the capsule's centre when standing
    float stepDown = 0.3f;      // the feet follow the ground down this far without falling
    LayerMask groundMask = kAllLayers & ~layerBit(kCharacterLayer);
    std::string waterTag = "Water";
    bool forwardOnlySprint = true;
    bool reloadWhileSprinting = false;

    Ref<CapsuleVolume> capsule;
    Ref<Body> body;
    Ref<InputState> input;
    Ref<FpsPlayer> player;
    Ref<SceneObject> cameraObject;

    // State, read by the weapon.
    float inputX = 0, inputY = 0;
    bool moving = false;
    bool sprinting = false;
    bool sprintCancelled = false;  // sprint held, but held back by aiming, firing or a reload
    bool crouched = false;
    bool prone = false;
    bool risenFromProne = false;   // standing up from prone and not yet at full height
    bool grounded = false;
    bool jumping = false;
    float fallingDistance = 0;
    float cameraHeight = 0.8f;
    float heightFactor = 1;        // current height over standing height
    bool inWater = false;          // the capsule's centre is in a water volume
    bool underwater = false;       // the camera is
    bool hideWeapon = false;
    bool lowerGunForClimb = false;
    bool lowerGunForSwim = false;
    bool holdingObject = false;
    Vec3 velocity{0, 0, 0};

    void setCrouched(bool value);
    void setProne(bool value);
    void jump();
    // Puts the capsule at a world position at rest.
    void teleport(const Vec3& position);

protected:
    void awake() override;
    void update() override;
    void fixedUpdate() override;

private:
    bool roomToStand(float factor) const;
    void applyHeight();
    void checkWater();
    float targetHeightFactor() const;

    bool jumpRequested_ = false;
    bool wasHidden_ = false;
    float peakY_ = 0;
    Vec3 capsuleCenter_{0, 0, 0};  // the capsule's centre offset when standing
};

}  // namespace longshot
