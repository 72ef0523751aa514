// The weapon at start, on selection, on a cancelled pull, and the shared helpers of its parts.
#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/enemy/noise_emitter.h"
#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/ammo_display.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/impact_effects.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "platform/ui/ui_text.h"
#include "shared/qx_attributes.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

// ---- helpers shared by the weapon's parts ---------------------------------------------------

float WeaponBehavior::now() const { return static_cast<float>(engine().clock().time()); }
// Seconds since the scene loaded, not since the game began; Reload and InitializeWeapon use it to
// stay quiet for the first two seconds of a level.
float WeaponBehavior::levelTime() const { return static_cast<float>(engine().clock().timeSinceSceneLoad()); }
PhysicsWorld* WeaponBehavior::physics() const { return &PhysicsWorld::of(engine()); }

// The flag lives on the sights controller, not on the weapon. Without sights this reads false and
// setReloading does nothing, so a reload then runs without blocking a second one.
bool WeaponBehavior::reloading() const { return sights && sights->reloading; }
void WeaponBehavior::setReloading(bool value) {
    if (sights) sights->reloading = value;
}
// This and the queries below answer false when the part they ask is missing, so callers need no
// null test of their own.
bool WeaponBehavior::weaponHidden() const { return movement && movement->hideWeapon; }
bool WeaponBehavior::thirdPerson() const { return cameraController && cameraController->thirdPerson; }
bool WeaponBehavior::zoomed() const { return player && player->zoomed; }
bool WeaponBehavior::underwater() const { return movement && movement->underwater; }
bool WeaponBehavior::fireHeld() const { return input && input->fireHold; }

bool WeaponBehavior::playerSprintsAndMoves() const {
    return movement && movement->sprinting && !movement->reloadWhileSprinting && !movement->sprintCancelled &&
           movement->moving;
}

// Without a camera the weapon's own transform stands in, here and in cameraForward, so a weapon
// outside a rig still has a position and a direction to work from.
Vec3 WeaponBehavior::cameraPosition() const {
    return mainCamTransform ? mainCamTransform->transform().position() : transform().position();
}
Vec3 WeaponBehavior::cameraForward() const {
    return mainCamTransform ? mainCamTransform->transform().forward() : transform().forward();
}
// Measured along the player's own up axis rather than the world's, so the point tilts with the
// body. With no player object the camera position is used.
Vec3 WeaponBehavior::chest() const {
    if (!playerObj) return cameraPosition();
    const Transform& t = playerObj->transform();
    return t.position() + 0.8f * t.up();
}

// Builds a world point from mixed axes: x and y follow the camera's right and up, while z follows
// weaponLookDirection, which may differ from the camera's forward. smokeForward is added along the
// camera's forward for any offset. With both directions straight ahead, offset (0.2, -0.1, 1) and
// smokeForward 0.5 give a point 1.5 ahead, 0.2 right and 0.1 down. Without a camera only the z
// part is applied.
Vec3 WeaponBehavior::cameraPoint(const Vec3& offset, bool leaveOutRight, bool leaveOutUp) const {
    Vec3 p = cameraPosition();
    if (mainCamTransform) {
        const Transform& c = mainCamTransform->transform();
        if (!leaveOutRight) p += c.right() * offset.x;
        if (!leaveOutUp) p += c.up() * offset.y;
        p += c.forward() * smokeForward;
    }
    return p + weaponLookDirection * offset.z;
}

// Prefers the flash object, then shotOrigin, then the weapon itself. The order differs from start,
// where shotOrigin comes first for originPoint, so the two points need not agree when both objects
// are set.
Vec3 WeaponBehavior::muzzlePoint() const {
    if (muzzleFlash) return muzzleFlash->transform().position();
    if (shotOrigin) return shotOrigin->transform().position();
    return transform().position();
}

// Lets callers fire a trigger on an animator link that may be empty, as the weapon, camera and
// player model animators are optional.
void WeaponBehavior::trigger(Animator* animator, const char* name) const {
    if (animator) animator->SetTrigger(name);
}

// A weapon without an animation controller of its own has no pose to wait for.
bool WeaponBehavior::ownStateRunPast65() const {
    if (!AnimatorComponent || !AnimatorComponent->controller) return true;
    // Normalized time is a fraction of the state's length, so for a state of 2 seconds this turns
    // true after 1.3 seconds.
    return AnimatorComponent->normalizedTime(0) > 0.65f;
}

void WeaponBehavior::click() {
    if (!otherfx) return;
    otherfx->volume = 1;
    // The clip is replaced even when noammoSnd is empty, so the source no longer holds the sound
    // of an earlier action; in that case nothing is played.
    otherfx->clip = noammoSnd;
    if (noammoSnd) otherfx->PlayOneShot(noammoSnd, 1.0f / std::max(otherfx->volume, 1e-4f));
}

void WeaponBehavior::stopOtherClip() {
    if (!otherfx) return;
    otherfx->Stop();
    // Clearing the clip as well as stopping it means a later test of otherfx->clip finds nothing
    // left to play.
    otherfx->clip.reset();
}

void WeaponBehavior::recover() {
    // The time is stamped only on the change from false to true, so calling this repeatedly does
    // not restart the recovery. A first call at 10.0 sets recoveryTime to 10.0, and one at 10.1
    // leaves it there until sprintState is cleared elsewhere.
    if (!sprintState) {
        recoveryTime = now();
        sprintState = true;
    }
    canShoot = true;
}

// ---- links ---------------------------------------------------------------------------------

void WeaponBehavior::resolveLinks() {
    // Runs at start and again on selection, so it must be repeatable. The search goes from the
    // surrounding rig outwards, and each later group of links depends on those found before it:
    // camera controller, then player and weapon objects, then the parts taken from the player.
    myTransform = &object();
    FpsPlayer* rig = object().getComponentInParent<FpsPlayer>();
    // The rig has to resolve its own parts first, since its camera controller is read on the next
    // line and its other parts further down.
    if (rig) rig->resolveParts();
    CameraController* cc = rig ? rig->cameraController.get() : nullptr;
    if (!cc) cc = object().getComponentInParent<CameraController>();
    // With no camera controller at all the main camera still supplies a transform, but
    // cameraController stays null and thirdPerson() therefore reads false.
    if (cc) mainCamTransform = &cc->object();
    else if (Camera* c = Camera::main()) mainCamTransform = &c->object();
    cameraController = cc;
    if (cc) {
        // These two are replaced only when the controller has a value, so links set on the weapon
        // survive. thirdPersonBody is taken over as it is, even when empty.
        if (cc->playerObj) playerObj = cc->playerObj;
        if (cc->weaponObj) weaponObj = cc->weaponObj;
        thirdPersonBody = cc->thirdPersonBody;
    }
    if (!playerObj && rig) playerObj = &rig->object();
    if (!weaponObj) {
        if (WeaponHolder* h = object().getComponentInParent<WeaponHolder>()) weaponObj = &h->object();
    }
    // Asks the player object first, because the controller may name one that is not the rig above
    // this weapon. The rig is the fallback when that object carries no FpsPlayer.
    player = playerObj ? playerObj->getComponent<FpsPlayer>() : rig;
    if (!player) player = rig;
    if (player) {
        // Copied without a test for empty, so an empty part on the player also empties the
        // weapon's link. The links keep their earlier values only when there is no player at all.
        movement = player->movement;
        sights = player->sights;
        input = player->input;
        look = player->look;
        weaponPivot = player->weaponPivot;
        weaponHolder = player->weaponHolder;
    }
    // A holder found on weaponObj itself wins over the one the player names, which keeps the
    // holder and the object whose audio sources are used together.
    if (weaponObj)
        if (WeaponHolder* h = weaponObj->getComponent<WeaponHolder>()) weaponHolder = h;
    if (sights) animationOffsets = sights->animationOffsets;
    if (Engine* e = engineIfAny()) impactEffects = &ImpactEffects::of(*e);
    // Overwritten on each call, even with null, whereas the weapon and camera animators below are
    // replaced only if their mesh or camera exists. A null here makes ownStateRunPast65 answer
    // true.
    AnimatorComponent = object().getComponent<Animator>();
    if (weaponMesh) WeaponAnimatorComponent = weaponMesh->getComponentInChildren<Animator>(true);
    if (mainCamTransform) CameraAnimatorComponent = mainCamTransform->getComponent<Animator>();
    if (player) {
        ammoDisplay = player->ammoCounter ? player->ammoCounter->getComponent<AmmoDisplay>() : nullptr;
        shadowAmmoDisplay = player->shadowAmmoCounter ? player->shadowAmmoCounter->getComponent<AmmoDisplay>() : nullptr;
    }
    capsule = playerObj ? playerObj->getComponent<CapsuleVolume>() : nullptr;
}

// Roles are given by position among the AudioSource components on weaponObj: the first is for
// shots, the second for other sounds such as reload and ready, the third for the alternate
// automatic fire source. Reordering those components swaps the roles. A missing one gives a null
// link rather than an error, and the list is cleared first so that a second call does not double
// it.
void WeaponBehavior::resolveAudio() {
    aSources.clear();
    if (weaponObj)
        for (AudioSource* s : weaponObj->getComponents<AudioSource>()) aSources.emplace_back(s);
    auto source = [&](std::size_t i) -> AudioSource* { return i < aSources.size() ? aSources[i].get() : nullptr; };
    firefx = source(0);
    otherfx = source(1);
    // The same source as firefx, so the fire clip given to firefx below serves both names.
    autoFireAsource1 = source(0);
    autoFireAsource2 = source(2);
    if (firefx) firefx->clip = fireSnd;
}

// ---- at start ------------------------------------------------------------------------------

void WeaponBehavior::start() {
    // The links come first because the audio sources are read from weaponObj, and the shade colour
    // and sun light from weaponHolder.
    resolveLinks();
    // Guns reach across any level; a blade keeps the reach its designer gave it, or it would cut
    // whatever the crosshair rests on.
    if (meleeSwingDelay == 0) range = 800;
    // Holds the reserve alone, without the magazine; GetUsedAmmo measures against it.
    InitialAmmo = ammo;

    // The rest pose and scale are kept before play starts to move the mesh.
    if (weaponMesh) {
        weaponMeshInitalPos = weaponMesh->transform().localPosition();
        initialWeaponMeshScale = weaponMesh->transform().localScale();
    }
    resolveAudio();
    if (weaponHolder) {
        shadeColor = weaponHolder->shadeColor;
        sunLightObj = weaponHolder->sunLightObj;
    }
    meshRenderers.clear();
    materialList.clear();
    if (weaponMesh)
        for (Renderer* r : weaponMesh->getComponentsInChildren<Renderer>(true)) {
            meshRenderers.emplace_back(r);
            // The exempt renderer stays in meshRenderers, but its materials never enter
            // materialList, so anything that works through that list leaves it alone.
            if (r == ignoreMeshShading.get()) continue;
            // Called before the loop, so that the list takes up the materials the renderer holds
            // after the call.
            r->ownMaterials();
            for (auto& m : r->materials) materialList.push_back(m);
        }

    if (shotOrigin) {
        originPoint = shotOrigin->transform().position();
    } else if (muzzleFlash) {
        Transform& m = muzzleFlash->transform();
        // The point is worked out before the rotation is reset on the next line, since forward
        // depends on that rotation. The quaternion is given w first, so (1, 0, 0, 0) means no
        // rotation. With shotOrigin set, the flash keeps the rotation it has.
        originPoint = m.position() + m.forward() * shotOriginDist;
        m.setLocalRotation(Quat(1, 0, 0, 0));
    }
    if (muzzleFlash) {
        FPmuzzleRenderer = muzzleFlash->getComponent<Renderer>();
        if (muzzleLightObj) muzzleLightComponent = muzzleLightObj->getComponent<Light>();
    }
    if (muzzleSmokeParticles) muzzleSmokeComponent = muzzleSmokeParticles->object().getComponent<Renderer>();

    // An unarmed entry has its links, audio and materials but none of the firing values below; its
    // ammo counts are not clamped and its angles are not applied.
    if (unarmed) return;

    if (meleeSwingDelay != 0) {
        // A melee weapon starts with a full count whatever value it was given, while a gun keeps
        // its own, held within the magazine size.
        bulletsLeft = bulletsPerClip;
    } else {
        if (muzzleFlash) {
            if (FPmuzzleRenderer) {
                FPmuzzleRenderer->setEnabled(false);
                // The tint is remembered from the material. If the flash has no renderer or
                // material, the colour set on the weapon stays in force.
                if (Material* m = FPmuzzleRenderer->material()) muzzleFlashColor = m->getColor("_TintColor");
            }
            if (TPmuzzleRenderer) TPmuzzleRenderer->setEnabled(false);
            if (muzzleLightComponent) muzzleLightComponent->setEnabled(false);
        }
        // The inner max matters because std::clamp needs its upper bound to be no lower than its
        // lower one; a negative magazine size would break that. The reserve and the reload step
        // are limited in the same way below.
        bulletsLeft = std::clamp(bulletsLeft, 0, std::max(bulletsPerClip, 0));
    }
    // Replaces any value set on the weapon. The projectile count is tested first, so a
    // semi-automatic gun that fires 8 projectiles gets 2, not 3.5.
    muzzleFlashReduction = projectileCount >= 2 ? 2.0f : semiAuto ? 3.5f : 6.5f;

    // A copy of the bullet mask with layer 18 taken out; bulletMask itself is left unchanged.
    liquidMask = bulletMask & ~layerBit(18);
    // Set before time zero, so that a weapon with a fire rate under one second does not count as
    // having just fired when the clock is still at 0.
    shootStartTime = -1;
    shotSpreadAmt = shotSpread;
    // Starts at the target angles instead of easing towards them from wherever the weapon was
    // placed.
    gunAngles = gunAnglesTarget;
    if (weaponMesh) initialRollAngle = weaponMesh->transform().localEulerAngles().z;
    transform().setLocalEulerAngles(gunAngles);
    initialSilentShots = silentShots;

    ammo = std::clamp(ammo, 0, std::max(maxAmmo, 0));
    // This limit also decides how Reload works. A step of 50 with a magazine of 30 becomes 30,
    // equals the magazine size and so selects the whole-magazine path.
    bulletsToReload = std::clamp(bulletsToReload, 0, std::max(bulletsPerClip, 0));
    // Overrides a value set on the weapon: pistol-style weapons get half the recovery time of the
    // others.
    recoveryTimeAmt = PistolSprintAnim ? 0.2f : 0.4f;
}

// ---- on selection --------------------------------------------------------------------------

void WeaponBehavior::InitializeWeapon() {
    // Looked up again on each selection, so a camera, player or audio source that changed since
    // start is picked up.
    resolveLinks();
    resolveAudio();
    if (firefx) {
        // Centres the shot and plays it flat, as the player's own sound, rather than from a point
        // in the level.
        firefx->spatialBlend = 0;
        firefx->panStereo = 0;
    }
    // Only the second automatic source needs its clip here, because resolveAudio has already given
    // the first one the same sound through firefx.
    if (autoFireAsource2) autoFireAsource2->clip = fireSnd;

    firingPauseMinimumTime = fireRate;
    // Passes false because a raise has its own Ready trigger further down. It also stops otherfx,
    // so it has to come before the ready sound, which it would otherwise cut off.
    CancelWeaponPull(false);

    muzzActive = true;
    if (player && player->screenOverlay) player->screenOverlay->setActive(true);

    const bool countsShown = player && player->showAmmo && !unarmed && meleeSwingDelay == 0;
    if (countsShown) {
        if (shadowAmmoDisplay) shadowAmmoDisplay->setTextShown(true);
    } else {
        if (ammoDisplay) ammoDisplay->setTextShown(false);
        if (shadowAmmoDisplay) shadowAmmoDisplay->setTextShown(false);
    }

    // A weapon with an empty reserve and no way to reload is put out of sight, unless it is
    // unarmed or marked nonReloadWeapon. The flag is only ever set here, not cleared, and while it
    // stands Reload gives up at its first check.
    if (!unarmed && !doReload && !nonReloadWeapon && ammo <= 0 && movement) movement->hideWeapon = true;

    if (useLight) {
        // All parts of the light follow lightOn. Without useLight they are left as they are, not
        // switched off.
        if (lightConeMesh) lightConeMesh->setEnabled(lightOn);
        if (spot) spot->setEnabled(lightOn);
        if (point) point->setEnabled(lightOn);
    }

    // What stands above applies to any selection. From here on is the visible raise, and each of
    // these returns skips all of it, including the timer and the stopping of a reload.
    if (unarmed) return;
    if (ammo <= 0 && !doReload && meleeSwingDelay <= 0) return;
    // The level's own weapon choice at load is not a raise the player sees or hears.
    if (levelTime() <= 2.0f) return;
    // Only a switch in progress counts as a raise, so initialising the weapon already in hand does
    // not replay it.
    if (!weaponHolder || !weaponHolder->switching) return;

    // A stopped sequence never reaches its own setReloading(false), so the flag is cleared by hand
    // on the next line. A whole-magazine reload moves its bullets after its wait, so stopping it
    // during the wait loads nothing and costs nothing from the reserve.
    stopSequence("Reload");
    setReloading(false);
    startTime = now();
    myTransform = &object();
    gunAngles = gunAnglesTarget;
    transform().setLocalEulerAngles(gunAngles);

    if (isOffhandThrow) {
        // The flag serves one raise and is used up here. After a throw the ready time is scaled,
        // with no sound and no Ready animation: a readyTime of 0.6 and a modifier of 0.5 give 0.3.
        isOffhandThrow = false;
        readyTimeAmt = readyTime * offhandThrowReadyMod;
    } else {
        readyTimeAmt = readyTime;
        if (otherfx) {
            otherfx->volume = 1;
            otherfx->clip = readySnd;
            if (readySnd) otherfx->PlayOneShot(readySnd, 1.0f / std::max(otherfx->volume, 1e-4f));
        }
        // While an off-hand throw is under way the Ready pose is held back, though the ready sound
        // above has already been started.
        if (!(weaponHolder && weaponHolder->offhandThrowActive)) trigger(WeaponAnimatorComponent, "Ready");
    }
}

// Drops a half-drawn shot by clearing the pull, release and hold state together, so nothing is
// left to fire on release. Stopping otherfx silences whatever that source is playing, not just a
// pull sound. The Neutral trigger is optional and is never sent for weapon number 0.
void WeaponBehavior::CancelWeaponPull(bool neutralAnim) {
    pullAnimState = releaseAnimState = fireOnReleaseState = false;
    fireHoldTimer = fireHoldMult = 0;
    if (otherfx) otherfx->Stop();
    if (neutralAnim && weaponNumber != 0) trigger(WeaponAnimatorComponent, "Neutral");
}

// Leaves its result in AmmoUsed rather than returning it. A reload moves bullets between ammo and
// bulletsLeft and so does not change the result, while a bullet that leaves either count raises it
// by one and a bullet gained lowers it by one.
void WeaponBehavior::GetUsedAmmo() { AmmoUsed = InitialAmmo - ammo - bulletsLeft + 30; }

// Builds a fresh set of values at the moment of the call, so numbers changed on the weapon later
// reach the rig only through another call. A setting added to the weapon for the rig has to be
// copied here as well, or the rig sees the struct's default.
RigWeaponSettings WeaponBehavior::rigSettings() const {
    RigWeaponSettings s;
    s.haveWeapon = haveWeapon;
    s.cycleSelect = cycleSelect;
    s.droppable = droppable;
    s.addsToTotalWeaps = addsToTotalWeaps;
    s.weaponNumber = weaponNumber;
    s.showAimingCrosshair = showAimingCrosshair;
    s.showZoomedCrosshair = showZoomedCrosshair;
    s.verticalDZUpper = verticalDZUpper;
    s.verticalDZLower = verticalDZLower;
    s.horizontalDZ = horizontalDZ;
    s.canZoom = canZoom;
    s.zoomIsBlock = zoomIsBlock;
    s.canJumpZoom = canJumpZoom;
    s.hitCancelsBlock = hitCancelsBlock;
    s.slomoBackstab = slomoBackstab;
    s.blockDefenseAmt = blockDefenseAmt;
    s.blockCoverage = blockCoverage;
    s.onlyBlockMelee = onlyBlockMelee;
    s.shootFromBlock = shootFromBlock;
    s.zoomFOV = zoomFOV;
    s.zoomFOVTp = zoomFOVTp;
    s.zoomFOVDz = zoomFOVDz;
    s.zoomSensitivity = zoomSensitivity;
    s.fpZoomForTp = fpZoomForTp;
    s.dropWillDupe = dropWillDupe;
    // The weapon keeps its positions as separate numbers, while the rig takes vectors, so they are
    // packed in x, y, z order. The crouch and walk offsets further down stay single numbers, since
    // not every axis exists for them.
    s.unzoomPosition = {unzoomXPosition, unzoomYPosition, unzoomZPosition};
    s.zoomPosition = {zoomXPosition, zoomYPosition, zoomZPosition};
    s.backstabPosition = {backstabXPosition, backstabYPosition, backstabZPosition};
    s.crouchWalkYPosition = crouchWalkYPosition;
    s.crouchYPosition = crouchYPosition;
    s.crouchXPosition = crouchXPosition;
    s.walkYPosition = walkYPosition;
    s.sprintPosition = {sprintXPosition, sprintYPosition, sprintZPosition};
    s.walkBobAngles = walkBobAngles;
    s.walkBobPosition = walkBobPosition;
    s.sprintBobAngles = sprintBobAngles;
    s.sprintBobPosition = sprintBobPosition;
    s.zoomBobAngles = zoomBobAngles;
    s.zoomBobPosition = zoomBobPosition;
    s.crouchBobAngles = crouchBobAngles;
    s.crouchBobPosition = crouchBobPosition;
    s.proneBobAngles = proneBobAngles;
    s.proneBobPosition = proneBobPosition;
    s.swayAmountUnzoomed = swayAmountUnzoomed;
    s.swayAmountZoomed = swayAmountZoomed;
    s.idleSwayAmt = idleSwayAmt;
    s.swimIdleSwayAmt = swimIdleSwayAmt;
    s.zoomIdleSwayAmt = zoomIdleSwayAmt;
    s.PistolSprintAnim = PistolSprintAnim;
    s.verticalWeapon = verticalWeapon;
    s.strafeSideUnzoom = strafeSideUnzoom;
    s.strafeSideZoom = strafeSideZoom;
    s.strafeSideSprint = strafeSideSprint;
    s.tpWeaponAnimType = tpWeaponAnimType;
    s.tpUseShotgunAnims = tpUseShotgunAnims;
    s.tpOffhandMeleeIsBash = tpOffhandMeleeIsBash;
    s.tpSwingTimeL = tpSwingTimeL;
    s.tpSwingTimeR = tpSwingTimeR;
    s.kickBackAmtUnzoom = kickBackAmtUnzoom;
    s.kickBackAmtZoom = kickBackAmtZoom;
    s.pointRange2Cam = pointRange2Cam;
    s.pointRange1Cam = pointRange1Cam;
    // The present count is passed on, not the initialSilentShots value saved at start.
    s.silentShots = silentShots;
    s.pullBackAmt = pullBackAmt;
    s.blockSound = blockSound;
    return s;
}

// ---- registration --------------------------------------------------------------------------

LONGSHOT_REGISTER(WeaponRay) {
    registerRecord<WeaponRay>("WeaponRay").field("origin", &WeaponRay::origin).field("direction", &WeaponRay::direction);
}

// The member name is also turned into the registered string, so renaming a member changes the name
// it is registered under. The two members whose registered name differs, randZkickAmt and
// originPoint, are written out by hand in the list instead.
#define WB_FIELD(name) .field(#name, &WeaponBehavior::name)
// As above, but marked hidden, which is used for values the weapon works out while it runs and
// nobody is meant to set.
#define WB_STATE(name) .field(#name, &WeaponBehavior::name).hidden()

// A new member is registered only once it is added to this list. Being listed without the hidden
// mark does not mean a set value lasts: start replaces range for guns, as well as
// muzzleFlashReduction and recoveryTimeAmt for armed weapons, and InitializeWeapon replaces
// firingPauseMinimumTime. The operations at the end can be reached by name; Reload is not among
// them, so a reload asked for by name goes through the checks in CheckForReload.
LONGSHOT_REGISTER(WeaponBehavior) {
    registerComponent<WeaponBehavior, QX_Behaviour>("WeaponBehavior")
        // links and additions
        WB_FIELD(GunShotSound) WB_STATE(AmmoUsed) WB_FIELD(InitialAmmo) WB_FIELD(PlayerModelAnim)
        WB_FIELD(tpPistolAnim) WB_FIELD(tpShotgunAnim) WB_FIELD(tpBowAnim) WB_FIELD(playerObj) WB_FIELD(weaponObj)
        WB_STATE(ammoDisplay) WB_STATE(shadowAmmoDisplay) WB_STATE(myTransform) WB_FIELD(mainCamTransform)
        WB_FIELD(BulletSpawnOffset)
        WB_STATE(movement) WB_STATE(weaponHolder) WB_STATE(sights) WB_STATE(player) WB_STATE(input) WB_STATE(look)
        WB_STATE(impactEffects) WB_STATE(cameraController) WB_STATE(weaponPivot) WB_STATE(animationOffsets)
        WB_STATE(thirdPersonBody)
        WB_FIELD(weaponMesh) WB_STATE(initialWeaponMeshScale) WB_STATE(weaponMeshInitalPos) WB_STATE(thirdpersonState)
        WB_FIELD(AnimatorComponent) WB_FIELD(WeaponAnimatorComponent) WB_FIELD(CameraAnimatorComponent)
        WB_FIELD(CamBullet)
        // inventory
        WB_FIELD(haveWeapon) WB_FIELD(cycleSelect) WB_FIELD(droppable) WB_FIELD(addsToTotalWeaps)
        WB_FIELD(weaponNumber) WB_FIELD(weaponDropObj)
        // ammunition
        WB_FIELD(ammo) WB_FIELD(bulletsLeft) WB_FIELD(bulletsPerClip) WB_FIELD(bulletsToReload) WB_FIELD(maxAmmo)
        WB_FIELD(doReload) WB_FIELD(nonReloadWeapon) WB_FIELD(unarmed)
        // damage, range and projectiles
        WB_FIELD(damage) WB_STATE(damageAmt) WB_FIELD(force) WB_FIELD(range) WB_STATE(rangeAmt) WB_FIELD(fireRate)
        WB_FIELD(projectileCount) WB_STATE(hitCount) WB_FIELD(projectilePoolIndex) WB_FIELD(projSpawnForward)
        WB_STATE(projectile) WB_STATE(projBody) WB_FIELD(projectileForce) WB_FIELD(pullProjectileForce)
        WB_FIELD(minimumProjForce) WB_STATE(projectileForceAmt) WB_FIELD(projRotUp) WB_FIELD(projRotSide)
        WB_FIELD(fuseTime) WB_FIELD(bulletMask) WB_STATE(liquidMask)
        // pull and release
        WB_FIELD(fireOnRelease) WB_STATE(fireOnReleaseState) WB_STATE(doReleaseFire) WB_STATE(pullAnimState)
        WB_STATE(releaseAnimState) WB_FIELD(doCamPullAnim1) WB_FIELD(doCamPullAnim2) WB_FIELD(doCamReleaseAnim1)
        WB_FIELD(doCamReleaseAnim2) WB_FIELD(CamPullAnim1speed) WB_FIELD(CamPullAnim2speed)
        WB_FIELD(CamReleaseAnim1speed) WB_FIELD(CamReleaseAnim2speed) WB_FIELD(pullTime) WB_STATE(pullTimer)
        WB_FIELD(releaseTime) WB_STATE(releaseTimer) WB_FIELD(maxHoldTime) WB_STATE(fireHoldTimer)
        WB_STATE(fireHoldMult) WB_FIELD(pullBackAmt)
        // fire modes
        WB_FIELD(useWeaponKick) WB_FIELD(fireModeSelectable) WB_STATE(fireModeState) WB_FIELD(semiAuto)
        WB_STATE(semiState) WB_FIELD(burstFire) WB_FIELD(burstAndAuto) WB_FIELD(burstShots) WB_STATE(burstState)
        WB_STATE(burstHold) WB_STATE(burstShotsFired) WB_FIELD(silentShots) WB_STATE(initialSilentShots)
        WB_FIELD(fireableUnderwater) WB_STATE(waterFireState) WB_FIELD(disableFiring) WB_STATE(shootStartTime)
        WB_STATE(shooting) WB_STATE(bulletsJustFired)
        // melee
        WB_FIELD(meleeSwingDelay) WB_FIELD(tpMeleeSwingDelay) WB_STATE(swingSide) WB_FIELD(offhandMeleeAttack)
        WB_FIELD(meleeAttackTime) WB_FIELD(offhandMeleeDelay) WB_FIELD(offhandMeleeRange) WB_FIELD(offhandMeleeDamage)
        WB_FIELD(allowDownwardMelee) WB_FIELD(meleeIfNoAmmo) WB_STATE(lastMeleeTime) WB_STATE(meleeBlendState)
        WB_STATE(meleeActive)
        // settings read by the rig
        WB_FIELD(showAimingCrosshair) WB_FIELD(showZoomedCrosshair) WB_FIELD(verticalDZUpper) WB_FIELD(verticalDZLower)
        WB_FIELD(horizontalDZ) WB_FIELD(canZoom) WB_FIELD(zoomIsBlock) WB_FIELD(canJumpZoom) WB_FIELD(hitCancelsBlock)
        WB_FIELD(slomoBackstab) WB_FIELD(blockDefenseAmt) WB_FIELD(blockCoverage) WB_FIELD(onlyBlockMelee)
        WB_FIELD(shootFromBlock) WB_FIELD(zoomFOV) WB_FIELD(zoomFOVTp) WB_FIELD(zoomFOVDz) WB_FIELD(zoomSensitivity)
        WB_FIELD(fpZoomForTp) WB_FIELD(dropWillDupe) WB_FIELD(unzoomXPosition) WB_FIELD(unzoomYPosition)
        WB_FIELD(unzoomZPosition) WB_FIELD(zoomXPosition) WB_FIELD(zoomYPosition) WB_FIELD(zoomZPosition)
        WB_FIELD(backstabXPosition) WB_FIELD(backstabYPosition) WB_FIELD(backstabZPosition)
        WB_FIELD(crouchWalkYPosition) WB_FIELD(crouchYPosition) WB_FIELD(crouchXPosition) WB_FIELD(walkYPosition)
        WB_FIELD(sprintXPosition) WB_FIELD(sprintYPosition) WB_FIELD(sprintZPosition) WB_FIELD(walkBobAngles)
        WB_FIELD(walkBobPosition) WB_FIELD(sprintBobAngles) WB_FIELD(sprintBobPosition) WB_FIELD(zoomBobAngles)
        WB_FIELD(zoomBobPosition) WB_FIELD(crouchBobAngles) WB_FIELD(crouchBobPosition) WB_FIELD(proneBobAngles)
        WB_FIELD(proneBobPosition) WB_FIELD(swayAmountUnzoomed) WB_FIELD(swayAmountZoomed) WB_FIELD(idleSwayAmt)
        WB_FIELD(swimIdleSwayAmt) WB_FIELD(zoomIdleSwayAmt) WB_FIELD(PistolSprintAnim) WB_FIELD(verticalWeapon)
        WB_FIELD(strafeSideUnzoom) WB_FIELD(strafeSideZoom) WB_FIELD(strafeSideSprint) WB_FIELD(tpWeaponAnimType)
        WB_FIELD(tpUseShotgunAnims) WB_FIELD(tpOffhandMeleeIsBash) WB_FIELD(tpSwingTimeL) WB_FIELD(tpSwingTimeR)
        WB_FIELD(kickBackAmtUnzoom) WB_FIELD(kickBackAmtZoom) WB_FIELD(pointRange2Cam) WB_FIELD(pointRange1Cam)
        .field("randZkick", &WeaponBehavior::randZkickAmt).hidden()
        // roll and angles
        WB_FIELD(blockRoll) WB_FIELD(backstabRoll) WB_STATE(weapRollAmt) WB_STATE(rollAngleVel)
        WB_STATE(weapRollAmtSmoothed) WB_STATE(strafeSmoothed) WB_STATE(rollRot) WB_STATE(rollNeutralAngle)
        WB_STATE(initialRollAngle) WB_FIELD(rollSwayAmt) WB_FIELD(strafeRoll) WB_STATE(hideAnimState)
        WB_FIELD(gunAnglesTarget) WB_STATE(gunAngles) WB_STATE(gunAngleVel)
        // timing and state
        WB_STATE(canShoot) WB_STATE(sprintAnimState) WB_STATE(sprintState) WB_FIELD(recoveryTime)
        WB_FIELD(recoveryTimeAmt) WB_STATE(horizontal) WB_STATE(vertical) WB_STATE(bulletsNeeded)
        WB_STATE(bulletsReloaded) WB_FIELD(reloadTime) WB_STATE(reloadStartTime) WB_STATE(reloadEndTime)
        WB_STATE(reloadLastStartTime) WB_FIELD(reloadLastTime) WB_STATE(lastReload) WB_STATE(sprintReloadState)
        WB_FIELD(readyTime) WB_FIELD(offhandThrowReadyMod) WB_STATE(readyTimeAmt) WB_FIELD(isOffhandThrow)
        WB_STATE(startTime) WB_STATE(cantFireState)
        // aim geometry
        WB_FIELD(shotOrigin) .field("origin", &WeaponBehavior::originPoint).hidden() WB_STATE(direction)
        WB_FIELD(shotOriginDist) WB_STATE(weaponRay) WB_STATE(weaponLookDirection) WB_STATE(lookDirection)
        WB_STATE(capsule)
        // muzzle, smoke and tracers
        WB_FIELD(muzzleFlash) WB_FIELD(muzzleFlashReduction) WB_FIELD(muzzleFlashColor) WB_FIELD(muzzleLightObj)
        WB_FIELD(muzzleLightDelay) WB_FIELD(muzzleLightReduction) WB_FIELD(FPmuzzleRenderer) WB_FIELD(TPmuzzleRenderer)
        WB_STATE(muzzleRendererComponent) WB_STATE(muzzleLightComponent) WB_STATE(muzzleSmokeComponent)
        WB_FIELD(thirdPersonSmokePos) WB_FIELD(muzzActive) WB_FIELD(barrelSmokeShots) WB_FIELD(smokeForward)
        WB_FIELD(barrelSmokeParticles) WB_FIELD(barrelSmokeOffset) WB_FIELD(barrelSmokeDuration)
        WB_STATE(barrelSmokeActive) WB_FIELD(useMuzzleSmoke) WB_FIELD(muzzleSmokeParticles) WB_FIELD(muzzleSmokeOffset)
        WB_FIELD(muzzleSmokeColor) WB_FIELD(muzzleSmokeAlpha) WB_FIELD(useTracers) WB_FIELD(tracerOffset)
        WB_FIELD(tracerDist) WB_FIELD(tracerSwimDist) WB_FIELD(tracerDistTp) WB_STATE(tracerOrigin)
        // shading
        WB_FIELD(shadeWeapon) WB_FIELD(manualShadingMode) WB_FIELD(shaded) WB_FIELD(sunLightObj) WB_STATE(litPos)
        WB_FIELD(ignoreMeshShading) WB_STATE(meshRenderers) WB_STATE(tempWeapMaterials) WB_STATE(materialList)
        WB_FIELD(updateInterval) WB_STATE(lastUpdate) WB_FIELD(shadeColor) WB_STATE(smoothedColor)
        // spread and kick
        WB_FIELD(shotSpread) WB_STATE(shotSpreadAmt) WB_STATE(kickRotation) WB_FIELD(kickUp) WB_FIELD(kickSide)
        WB_FIELD(kickRoll) WB_STATE(kickUpAmt) WB_STATE(kickSideAmt) WB_STATE(kickRollAmt) WB_FIELD(useViewClimb)
        WB_FIELD(viewClimbUp) WB_FIELD(viewClimbSide) WB_FIELD(viewClimbRight) WB_FIELD(useRecoilIncrease)
        WB_FIELD(shotsBeforeRecoil) WB_FIELD(viewKickIncrease) WB_FIELD(aimDirRecoilIncrease)
        // shells
        WB_FIELD(spawnShell) WB_FIELD(shellRBPoolIndex) WB_STATE(shell) WB_STATE(shellEjectDirection)
        WB_FIELD(shellEjectPosition) WB_FIELD(shellEjectPositionZoom) WB_FIELD(shellEjectPositionTP)
        WB_STATE(shellEjectPos) WB_FIELD(shellScale) WB_FIELD(shellEjectDelay) WB_FIELD(shellForce) WB_FIELD(shellUp)
        WB_FIELD(shellSide) WB_FIELD(shellForward) WB_FIELD(shellRotateUp) WB_FIELD(shellRotateSide)
        WB_FIELD(shellDuration)
        // audio
        WB_STATE(aSources) WB_STATE(firefx) WB_STATE(otherfx) WB_STATE(autoFireAsource1) WB_STATE(autoFireAsource2)
        WB_STATE(curAutofireAsource) WB_FIELD(fireSnd) WB_FIELD(meleeSnd) WB_FIELD(reloadSnd) WB_FIELD(reloadLastSnd)
        WB_FIELD(noammoSnd) WB_FIELD(readySnd) WB_FIELD(pullSnd) WB_FIELD(blockSound) WB_FIELD(fireVol)
        WB_STATE(firePitch) WB_STATE(nextFireTime) WB_STATE(lastFireTime) WB_FIELD(firingPauseMinimumTime)
        WB_STATE(time) WB_STATE(oldTime) WB_STATE(oldTimeChecked) WB_STATE(audioDisabled)
        // weapon light
        WB_FIELD(useLight) WB_FIELD(lightBaseObj) WB_FIELD(flipLightFacing) WB_FIELD(useZoomSwitch) WB_FIELD(lightOn)
        WB_FIELD(lightConeMesh) WB_FIELD(spot) WB_FIELD(point)
        // operations
        .op("InitializeWeapon", &WeaponBehavior::InitializeWeapon)
        .op("CancelWeaponPull", &WeaponBehavior::CancelWeaponPull)
        .op("GetUsedAmmo", &WeaponBehavior::GetUsedAmmo)
        .op("Fire", &WeaponBehavior::Fire)
        .op("WeaponKick", &WeaponBehavior::WeaponKick)
        .op("CheckForReload", &WeaponBehavior::CheckForReload);
}

#undef WB_FIELD
#undef WB_STATE

}  // namespace longshot
