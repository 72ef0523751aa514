/*
 * Declares the state and operations of a weapon whose update() turns input and rig state into
 * flags and time stamps that later steps of the same frame read. Triggers, pulls and strikes end
 * in Fire(), while shots, reloads and effects run as timed sequences beside the frame steps. Most
 * waits are kept as the moment something began and compared with now(), so they stop with the
 * scaled clock. The rig reaches the weapon through the RigWeapon overrides and through the public
 * fields. Members marked (state) are links or values filled while running.
 */
#pragma once
// One weapon of the player: a gun firing hit-scan pellets or pooled projectiles, a melee weapon,
// a pull-and-release weapon (bow, thrown grenade) or the empty hands. It sits on its own object
// under the rig's weapon holder, which selects it and calls InitializeWeapon.
//
// The implementation is split by concern: weapon_setup.cpp (start, selection, pull cancel, used
// ammunition, registration), weapon_control.cpp (the frame and late updates), weapon_fire.cpp
// (Fire, the shot sequence, spray, hits, the kill-camera shot), weapon_reload.cpp (kick and
// reload) and weapon_effects.cpp (flash, smoke, tracers, shells).
#include <cstdint>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/physics/physics_world.h"
#include "platform/render/material.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"
#include "platform/shooter/rig_weapon.h"
#include "shared/qx_behaviour.h"

namespace longshot {

// The members hold these types through Ref handles or pointers, so their names are enough here and
// the headers are included by the sources that use them.
class AmmoDisplay;
class AnimationOffsets;
class Animator;
class AudioSource;
class Body;
class CameraController;
class CapsuleVolume;
class FpsPlayer;
class ImpactEffects;
class InputState;
class Light;
class LookController;
class MovementController;
class NoiseEmitter;
class ObjectPool;
class ParticleEmitter;
class Renderer;
class SightsController;
class WeaponHolder;
class WeaponPivot;

// The line of aim, renewed in update() while the clock runs and the main camera is linked: it
// starts at the camera and points along the weapon's parent.
struct WeaponRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 0};
};

class WeaponBehavior : public QX_Behaviour, public RigWeapon {
public:
    // Links and additions
    Ref<NoiseEmitter> GunShotSound;
    int AmmoUsed = 0;
    int InitialAmmo = 0;
    Ref<Animator> PlayerModelAnim;
    Ref<Animator> tpPistolAnim, tpShotgunAnim, tpBowAnim;
    Ref<SceneObject> playerObj, weaponObj;
    // Both get the same two counts in each running frame; either may be null.
    Ref<AmmoDisplay> ammoDisplay, shadowAmmoDisplay;  // (state)
    Ref<SceneObject> myTransform;                     // (state)
    Ref<SceneObject> mainCamTransform;
    Vec3 BulletSpawnOffset{0, 0, 0};
    // Rig links (state)
    Ref<MovementController> movement;
    Ref<WeaponHolder> weaponHolder;
    Ref<SightsController> sights;
    Ref<FpsPlayer> player;
    Ref<InputState> input;
    Ref<LookController> look;
    Ref<ImpactEffects> impactEffects;
    Ref<CameraController> cameraController;
    Ref<WeaponPivot> weaponPivot;
    Ref<AnimationOffsets> animationOffsets;
    Ref<SceneObject> thirdPersonBody;
    Ref<SceneObject> weaponMesh;
    // The scale is put back when the view returns to first person; the position is the one the
    // model creeps back to while aiming.
    Vec3 initialWeaponMeshScale{0, 0, 0}, weaponMeshInitalPos{0, 0, 0};
    // The view the model's scale was last set for, so the full scale is restored once, on the
    // change back.
    bool thirdpersonState = false;
    Ref<Animator> AnimatorComponent, WeaponAnimatorComponent, CameraAnimatorComponent;
    Ref<SceneObject> CamBullet;

    // Inventory
    bool haveWeapon = false;
    bool cycleSelect = true;
    bool droppable = true;
    bool addsToTotalWeaps = true;
    int weaponNumber = 0;
    Ref<SceneObject> weaponDropObj;

    // Ammunition
    int ammo = 150;
    // Rounds in the magazine, kept apart from the reserve in `ammo`. Reloading moves rounds from
    // the reserve into it.
    int bulletsLeft = 0;
    int bulletsPerClip = 30;
    // Compared with bulletsPerClip to choose the reload style: equal means a whole magazine at a
    // time, different means round by round. The defaults, 50 against 30, therefore count as round
    // by round.
    int bulletsToReload = 50;
    int maxAmmo = 999;
    // False means the weapon has no magazine to refill: the reload paths are skipped and the rig
    // hides the weapon once the reserve is empty, unless nonReloadWeapon is set.
    bool doReload = true;
    bool nonReloadWeapon = false;
    bool unarmed = false;

    // Damage, range and projectiles
    int damage = 10;
    float damageAmt = 0;
    int force = 200;
    float range = 100;
    float rangeAmt = 0;
    // Least seconds between shots; reloads by key, strikes and new pulls wait for it too.
    float fireRate = 0.097f;
    int projectileCount = 1;
    int hitCount = 0;
    int projectilePoolIndex = 0;
    float projSpawnForward = 0.5f;
    Ref<SceneObject> projectile;
    Ref<Body> projBody;
    float projectileForce = 0;
    bool pullProjectileForce = false;
    float minimumProjForce = 1.5f;
    float projectileForceAmt = 0;
    float projRotUp = 0, projRotSide = 0;
    float fuseTime = 2;
    LayerMask bulletMask = 0;
    LayerMask liquidMask = 0;

    // Pull and release
    bool fireOnRelease = false;
    // fireOnReleaseState spans the pull until the release begins, and releaseAnimState goes on
    // until the release time has passed. doReleaseFire then stands for the finished release, which
    // updateTrigger() turns into Fire().
    bool fireOnReleaseState = false, doReleaseFire = false, pullAnimState = false, releaseAnimState = false;
    // The first of each pair plays the camera's swing, the second its switch motion. With both
    // set, the second one's speed is the one that stays.
    bool doCamPullAnim1 = false, doCamPullAnim2 = false, doCamReleaseAnim1 = false, doCamReleaseAnim2 = false;
    float CamPullAnim1speed = 1, CamPullAnim2speed = 1, CamReleaseAnim1speed = 1, CamReleaseAnim2speed = 1;
    float pullTime = 0.5f;
    // The moment the pull began, not a countdown; releaseTimer likewise marks the start of the
    // release.
    float pullTimer = 0.5f;
    float releaseTime = 0.5f;
    float releaseTimer = 0.5f;
    float maxHoldTime = 3;
    // Seconds the pull has been held, and that time as a share of maxHoldTime from 0 to 1.
    float fireHoldTimer = 0, fireHoldMult = 0;
    float pullBackAmt = 0;

    // Fire modes
    bool useWeaponKick = true;
    bool fireModeSelectable = false;
    // True once the mode button has been seen up, so holding it changes the mode once.
    bool fireModeState = false;
    // Tested before burstFire by updateTrigger(), so it wins when both are set.
    bool semiAuto = false;
    // Set after the shot of this press and cleared when the trigger may no longer fire.
    bool semiState = false;
    bool burstFire = false;
    bool burstAndAuto = false;
    int burstShots = 3;
    // burstState keeps a burst running after the trigger is let go; burstHold stops a held trigger
    // from starting a second one.
    bool burstState = false, burstHold = false;
    int burstShotsFired = 0;
    bool silentShots = false;
    bool initialSilentShots = false;
    bool fireableUnderwater = true;
    bool waterFireState = false;
    bool disableFiring = false;
    // Starts well in the past, so waits measured from the last shot are already over when the
    // scene begins.
    float shootStartTime = -16;
    bool shooting = false;
    // Falls back to 0 when no shot has started for fireRate + 0.2 seconds.
    int bulletsJustFired = 0;

    // Melee
    float meleeSwingDelay = 0;
    float tpMeleeSwingDelay = 1;
    bool swingSide = false;
    // Allows the strike on the melee button, whatever the weapon's main attack is.
    bool offhandMeleeAttack = false;
    // Seconds a strike lasts, during which meleeActive holds back the trigger, pulls and reloads.
    float meleeAttackTime = 0.3f;
    float offhandMeleeDelay = 0.15f;
    float offhandMeleeRange = 1.5f;
    float offhandMeleeDamage = 100;
    bool allowDownwardMelee = true;
    // Lets the fire button strike when magazine and reserve are both empty, and silences the empty
    // click.
    bool meleeIfNoAmmo = false;
    float lastMeleeTime = 0;
    bool meleeBlendState = false, meleeActive = false;

    // Settings read by the rig
    bool showAimingCrosshair = true, showZoomedCrosshair = false;
    float verticalDZUpper = 31, verticalDZLower = 12, horizontalDZ = 48;
    // With zoomIsBlock, aiming rolls the model by blockRoll instead of drawing it back to its
    // starting position.
    bool canZoom = true, zoomIsBlock = false, canJumpZoom = false, hitCancelsBlock = true, slomoBackstab = true;
    float blockDefenseAmt = 0.5f, blockCoverage = 0.45f;
    bool onlyBlockMelee = false, shootFromBlock = false;
    float zoomFOV = 55, zoomFOVTp = 0, zoomFOVDz = 53, zoomSensitivity = 0.3f;
    bool fpZoomForTp = false, dropWillDupe = false;
    float unzoomXPosition = -0.02f, unzoomYPosition = 0.0127f, unzoomZPosition = 0;
    float zoomXPosition = -0.07f, zoomYPosition = 0.032f, zoomZPosition = 0;
    float backstabXPosition = -0.07f, backstabYPosition = 0.032f, backstabZPosition = 0;
    float crouchWalkYPosition = -0.01f, crouchYPosition = -0.005f, crouchXPosition = -0.005f;
    float walkYPosition = -0.008f;
    float sprintXPosition = 0.075f, sprintYPosition = 0.0075f, sprintZPosition = 0;
    Vec3 walkBobAngles{1, 1, 1}, walkBobPosition{1, 1, 1}, sprintBobAngles{1, 1, 1}, sprintBobPosition{1, 1, 1};
    Vec3 zoomBobAngles{1, 1, 1}, zoomBobPosition{1, 1, 1}, crouchBobAngles{1, 1, 1}, crouchBobPosition{1, 1, 1};
    Vec3 proneBobAngles{1, 1, 1}, proneBobPosition{1, 1, 1};
    float swayAmountUnzoomed = 1, swayAmountZoomed = 1, idleSwayAmt = 1, swimIdleSwayAmt = 1, zoomIdleSwayAmt = 1;
    bool PistolSprintAnim = false, verticalWeapon = false;
    float strafeSideUnzoom = 0.5f, strafeSideZoom = 0.2f, strafeSideSprint = 0.2f;
    // 6 plays the body's bow pull and 7 its throw in the pull and release steps.
    int tpWeaponAnimType = 0;
    bool tpUseShotgunAnims = false, tpOffhandMeleeIsBash = false;
    float tpSwingTimeL = 0.14f, tpSwingTimeR = 0.25f;
    float kickBackAmtUnzoom = -0.025f, kickBackAmtZoom = -0.0175f;
    float pointRange2Cam = 8, pointRange1Cam = 0.2f;
    float randZkickAmt = 0;  // `randZkick`: roll kick of the last shot

    // Roll and angles
    float blockRoll = 30;
    // Used before blockRoll when a backstab is possible while blocking.
    float backstabRoll = 30;
    float weapRollAmt = 1;
    float rollAngleVel = 0, weapRollAmtSmoothed = 0, strafeSmoothed = 0;
    // rollRot is the full roll wanted this frame; rollNeutralAngle is the signed rest of the way
    // there, in degrees.
    float rollRot = 0, rollNeutralAngle = 0, initialRollAngle = 0;
    float rollSwayAmt = 30;
    float strafeRoll = 0.5f;
    // True while the weapon is lowered out of sight; pulls wait until it is false again.
    bool hideAnimState = false;
    Vec3 gunAnglesTarget{0, 0, 0};
    Vec3 gunAngles{0, 0, 0}, gunAngleVel{0, 0, 0};

    // Timing and state
    bool canShoot = true;
    // The sprint pose last sent to the animator, so each change is triggered once.
    bool sprintAnimState = false;
    bool sprintState = false;
    float recoveryTime = 0;
    float recoveryTimeAmt = 0;
    float horizontal = 0, vertical = 0;
    int bulletsNeeded = 0, bulletsReloaded = 0;
    float reloadTime = 1.75f;
    float reloadStartTime = 0, reloadEndTime = 0, reloadLastStartTime = 0;
    float reloadLastTime = 1.2f;
    bool lastReload = false;
    // While true, breaking off a magazine reload past its half gives no rounds.
    bool sprintReloadState = false;
    float readyTime = 0.6f;
    float offhandThrowReadyMod = 0.4f;
    // The wait after startTime that is really used; third person sets it to a fifth of readyTime,
    // so 0.6 becomes 0.12.
    float readyTimeAmt = 0;
    bool isOffhandThrow = false;
    float startTime = 0;
    // Despite its name, true means the trigger has been let go and the empty click may sound.
    bool cantFireState = false;

    // Aim geometry
    Ref<SceneObject> shotOrigin;
    Vec3 originPoint{0, 0, 0};  // `origin`: the muzzle point, read by the rig's crosshair
    Vec3 direction{0, 0, 0};
    // How far behind the muzzle flash originPoint lies when no shotOrigin is set.
    float shotOriginDist = 0.5f;
    WeaponRay weaponRay;
    Vec3 weaponLookDirection{0, 0, 0};
    Vec3 lookDirection{0, 0, 0};
    Ref<CapsuleVolume> capsule;

    // Muzzle, smoke and tracers
    Ref<SceneObject> muzzleFlash;
    // Alpha lost per second: at 6.5 a flash of alpha 1 is gone after about 0.15 seconds. Switching
    // the fire mode overwrites it.
    float muzzleFlashReduction = 6.5f;
    Color muzzleFlashColor{1, 1, 1, 0};
    Ref<SceneObject> muzzleLightObj;
    float muzzleLightDelay = 0.1f;
    float muzzleLightReduction = 100;
    // The third is not a renderer of its own: it points to one of the other two, chosen by the
    // view in each running frame.
    Ref<Renderer> FPmuzzleRenderer, TPmuzzleRenderer, muzzleRendererComponent;
    Ref<Light> muzzleLightComponent;
    Ref<Renderer> muzzleSmokeComponent;
    Ref<SceneObject> thirdPersonSmokePos;
    bool muzzActive = true;
    int barrelSmokeShots = 0;
    float smokeForward = 0.15f;
    Ref<ParticleEmitter> barrelSmokeParticles;
    Vec3 barrelSmokeOffset{0, 0, 0};
    float barrelSmokeDuration = 0.35f;
    bool barrelSmokeActive = false;
    bool useMuzzleSmoke = true;
    Ref<ParticleEmitter> muzzleSmokeParticles;
    Vec3 muzzleSmokeOffset{0, 0, 0};
    Color muzzleSmokeColor{1, 1, 1, 1};
    float muzzleSmokeAlpha = 0.25f;
    bool useTracers = true;
    Vec3 tracerOffset{0, 0, 0};
    float tracerDist = 0, tracerSwimDist = 0, tracerDistTp = 0;
    Vec3 tracerOrigin{0, 0, 0};

    // Shading
    bool shadeWeapon = false;
    // Leaves `shaded` to be set from outside; the ray toward the sun is not cast.
    bool manualShadingMode = false;
    bool shaded = false;
    Ref<SceneObject> sunLightObj;
    Vec3 litPos{0, 0, 0};
    Ref<Renderer> ignoreMeshShading;
    std::vector<Ref<Renderer>> meshRenderers;
    std::vector<AssetRef<Material>> tempWeapMaterials;
    std::vector<AssetRef<Material>> materialList;
    float updateInterval = 0.25f;
    float lastUpdate = 0;
    Color shadeColor{0, 0, 0, 0};
    Color smoothedColor{1, 1, 1, 1};

    // Spread and kick
    float shotSpread = 0;
    float shotSpreadAmt = 0;
    Quat kickRotation{0, 0, 0, 0};
    float kickUp = 7, kickSide = 2, kickRoll = 15;
    float kickUpAmt = 0, kickSideAmt = 0;
    float kickRollAmt = 20;
    bool useViewClimb = false;
    float viewClimbUp = 1, viewClimbSide = 1, viewClimbRight = 0.75f;
    bool useRecoilIncrease = false;
    int shotsBeforeRecoil = 4;
    float viewKickIncrease = 1.75f;
    float aimDirRecoilIncrease = 2;

    // Shells
    bool spawnShell = false;
    int shellRBPoolIndex = 0;
    Ref<SceneObject> shell;
    Vec3 shellEjectDirection{0, 0, 0};
    Ref<SceneObject> shellEjectPosition, shellEjectPositionZoom, shellEjectPositionTP;
    Ref<SceneObject> shellEjectPos;
    Vec3 shellScale{1, 1, 1};
    float shellEjectDelay = 0;
    float shellForce = 0.2f, shellUp = 0.75f, shellSide = 1, shellForward = 0.1f;
    float shellRotateUp = 0.25f, shellRotateSide = 0.25f;
    int shellDuration = 5;

    // Audio
    std::vector<Ref<AudioSource>> aSources;
    Ref<AudioSource> firefx, otherfx;
    Ref<AudioSource> autoFireAsource1, autoFireAsource2;
    bool curAutofireAsource = false;
    AssetRef<AudioClip> fireSnd, meleeSnd, reloadSnd, reloadLastSnd, noammoSnd, readySnd, pullSnd;
    AssetRef<AudioClip> blockSound;
    float fireVol = 0.9f;
    // The pitch at normal speed, multiplied by the time scale in each update.
    float firePitch = 0;
    double nextFireTime = 0, lastFireTime = 0;
    double firingPauseMinimumTime = 0.05;
    double time = 0;
    // A reading of the audio clock, renewed at most about every two seconds while the trigger is
    // up. oldTimeChecked holds the scaled time of that reading.
    double oldTime = 0;
    float oldTimeChecked = 0;
    bool audioDisabled = false;

    // Weapon light
    bool useLight = false;
    Ref<SceneObject> lightBaseObj;
    bool flipLightFacing = false;
    // Makes the aim button toggle the light as well as the flashlight button.
    bool useZoomSwitch = false;
    bool lightOn = false;
    Ref<Renderer> lightConeMesh;
    Ref<Light> spot, point;

    // ---- operations ----
    void InitializeWeapon() override;
    void CancelWeaponPull(bool neutralAnim) override;
    // Runs in each late update before the reserve is tested.
    void GetUsedAmmo();

    // Callers set the matching state first, such as meleeActive for a strike. With a held
    // automatic trigger it is called each frame without a check of fireRate there.
    void Fire();
    Vec3 SprayDirection();
    void HitObject(const RaycastHit& hit, Vec3 directionArg, bool isSecondCast);
    void PlayerAltAutoFireSources(double playTime);

    void WeaponKick();
    bool CheckForReload() override;

    RigWeaponSettings rigSettings() const override;
    Vec3 origin() const override { return originPoint; }
    float randZkick() const override { return randZkickAmt; }
    void setOffhandThrow(bool value) override { isOffhandThrow = value; }

    // Scaled seconds since the scene loaded ("now").
    float now() const;

protected:
    void start() override;
    void update() override;
    void lateUpdate() override;

private:
    // Timed sequences.
    Sequence FireOneShot();
    // Started and stopped under the name "Reload"; whoever stops it also clears the reloading flag
    // through setReloading().
    Sequence Reload();
    Sequence Flasher();
    Sequence MuzzFlash();
    Sequence BarrelSmoke();
    Sequence EmitTracers(Vec3 tracerDirection);
    Sequence SpawnShell();

    // Set-up and re-resolution of the rig links.
    void resolveLinks();
    void resolveAudio();

    // Frame update steps, in their order.
    void updateAmmoCounters();
    void updateShading();
    void updateReloadInterruption();
    void updateHiddenAndSprint();
    void updateFireMode();
    void updateSprintPose();
    void updateMuzzleFade();
    void updatePullAndRelease();
    void updateOffhandStrike();
    void updateTrigger();
    void updateGunAngles();
    void updateLight();
    void lateRoll();

    // Shared helpers.
    void recover();
    void click();
    bool ownStateRunPast65() const;
    bool reloading() const;
    void setReloading(bool value);
    bool weaponHidden() const;
    bool thirdPerson() const;
    bool zoomed() const;
    bool underwater() const;
    bool playerSprintsAndMoves() const;
    bool fireHeld() const;
    float levelTime() const;
    Vec3 cameraPosition() const;
    Vec3 cameraForward() const;
    Vec3 chest() const;
    Vec3 cameraPoint(const Vec3& offset, bool leaveOutRight, bool leaveOutUp) const;
    void trigger(Animator* animator, const char* name) const;
    void stopOtherClip();
    void killCameraHit(SceneObject& hitBox, Vec3 point);
    // Where the freezing hit met the kill camera's target; the followed bullet flies there.
    Vec3 killCameraAim{0};
    bool killCameraAimSet = false;
    // The fixed point about which lateRoll() turns the model.
    Vec3 muzzlePoint() const;

    PhysicsWorld* physics() const;
    // The scene's pool, found once.
    ObjectPool* weaponPool();
    Ref<ObjectPool> pool_;
};

}  // namespace longshot
