#pragma once
// The rig's view of a weapon. The game's weapon component implements this interface, so the rig
// can select, raise and cancel a weapon and read the settings it needs without knowing the game.
#include "platform/audio/audio_clip.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"

namespace longshot {

class Component;

// What the rig reads of the selected weapon: the weapon fills it from its own fields.
struct RigWeaponSettings {
    // Inventory, read by the weapon holder.
    bool haveWeapon = false;
    bool cycleSelect = true;
    bool droppable = true;
    bool addsToTotalWeaps = true;
    int weaponNumber = 0;

    bool showAimingCrosshair = true;
    bool showZoomedCrosshair = false;
    // Aim deadzone, in degrees of view.
    float verticalDZUpper = 31;
    float verticalDZLower = 12;
    float horizontalDZ = 48;

    bool canZoom = true;
    bool zoomIsBlock = false;
    bool canJumpZoom = false;
    bool hitCancelsBlock = true;
    bool slomoBackstab = true;
    float blockDefenseAmt = 0.5f;
    float blockCoverage = 0.45f;
    bool onlyBlockMelee = false;
    bool shootFromBlock = false;
    float zoomFOV = 55;
    float zoomFOVTp = 0;
    float zoomFOVDz = 53;
    float zoomSensitivity = 0.3f;
    bool fpZoomForTp = false;
    bool dropWillDupe = false;

    // Model offsets from the hip position.
    Vec3 unzoomPosition{-0.02f, 0.0127f, 0};
    Vec3 zoomPosition{-0.07f, 0.032f, 0};
    Vec3 backstabPosition{-0.07f, 0.032f, 0};
    float crouchWalkYPosition = -0.01f;
    float crouchYPosition = -0.005f;
    float crouchXPosition = -0.005f;
    float walkYPosition = -0.008f;
    Vec3 sprintPosition{0.075f, 0.0075f, 0};

    // Bob scales per posture.
    Vec3 walkBobAngles{1, 1, 1}, walkBobPosition{1, 1, 1};
    Vec3 sprintBobAngles{1, 1, 1}, sprintBobPosition{1, 1, 1};
    Vec3 zoomBobAngles{1, 1, 1}, zoomBobPosition{1, 1, 1};
    Vec3 crouchBobAngles{1, 1, 1}, crouchBobPosition{1, 1, 1};
    Vec3 proneBobAngles{1, 1, 1}, proneBobPosition{1, 1, 1};

    float swayAmountUnzoomed = 1;
    float swayAmountZoomed = 1;
    float idleSwayAmt = 1;
    float swimIdleSwayAmt = 1;
    float zoomIdleSwayAmt = 1;
    bool PistolSprintAnim = false;
    bool verticalWeapon = false;
    float strafeSideUnzoom = 0.5f;
    float strafeSideZoom = 0.2f;
    float strafeSideSprint = 0.2f;

    int tpWeaponAnimType = 0;
    bool tpUseShotgunAnims = false;
    bool tpOffhandMeleeIsBash = false;
    float tpSwingTimeL = 0.14f;
    float tpSwingTimeR = 0.25f;
    float kickBackAmtUnzoom = -0.025f;
    float kickBackAmtZoom = -0.0175f;
    float pointRange2Cam = 8;
    float pointRange1Cam = 0.2f;

    bool silentShots = false;
    float pullBackAmt = 0;
    AssetRef<AudioClip> blockSound;
};

class RigWeapon {
public:
    virtual ~RigWeapon() = default;

    // The holder has just activated this weapon's object as the selected one.
    virtual void InitializeWeapon() = 0;
    // Abandons a pull (bow, thrown grenade) that is under way.
    virtual void CancelWeaponPull(bool neutralAnim) = 0;
    // Starts a reload when one is due; true when it started one.
    virtual bool CheckForReload() = 0;
    virtual RigWeaponSettings rigSettings() const = 0;
    // The muzzle point the crosshair follows, in world space.
    virtual Vec3 origin() const = 0;
    // Roll kick of the last shot, in degrees; the rig's gun sway follows it.
    virtual float randZkick() const = 0;
    // The next selection follows an off-hand throw.
    virtual void setOffhandThrow(bool) {}
};

// The component behind a weapon interface (the weapon is always a component); null for none.
Component* weaponComponent(RigWeapon* weapon);

}  // namespace longshot
