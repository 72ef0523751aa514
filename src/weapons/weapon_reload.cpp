// Recoil and reload: the camera kick and view climb of a shot, and moving bullets from the
// reserve into the magazine, the whole magazine after one wait or one step per wait.
#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/sights_controller.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

// Turns a shot into a camera jolt and a lasting push on the look controller, and runs the reload
// as a timed sequence. CheckForReload is the gate: it tests ammo, fire rate and trigger, then
// starts Reload, which makes its own checks before raising the reloading flag kept on the sights
// controller. A whole-magazine reload waits once and ends, while a stepwise one loads a few
// bullets and starts itself again, carrying its progress in bulletsReloaded.
void WeaponBehavior::WeaponKick() {
    if (thirdPerson()) return;
    const bool gun = meleeSwingDelay == 0;
    const bool prone = movement && movement->prone;
    if ((zoomed() || prone) && gun) {
        kickUpAmt = kickUp;
        kickSideAmt = kickSide;
        kickRollAmt = kickRoll;
    } else {
        // Melee swings land here too, as gun is false for them. With kickUp 2, standing gives 3.5
        // and a crouched walk 5.5, so up is drawn from 5.25 to 7 or from 8.25 to 11.
        kickRollAmt = kickRoll * 0.5f;
        const bool crouchMoving = movement && movement->crouched && (horizontal != 0 || vertical != 0);
        const float f = crouchMoving ? 2.75f : 1.75f;
        kickUpAmt = kickUp * f;
        kickSideAmt = kickSide * f;
    }
    Random& r = engine().random();
    const float side = r.range(-2 * kickSideAmt, 2 * kickSideAmt);
    const float up = r.range(1.5f * kickUpAmt, 2 * kickUpAmt);

    const bool dz = look && look->dzAiming;
    if (!dz) {
        // The roll goes either way but is never slight: with kickRollAmt 4 the draw is 2 to 4,
        // scaled to 3 to 6, then clamped to 3 to 4.
        const float v = r.value();
        const float roll = v > 0.5f ? r.range(0.5f * kickRollAmt, kickRollAmt) : r.range(-kickRollAmt, -0.5f * kickRollAmt);
        randZkickAmt = std::clamp(1.5f * roll, -std::abs(kickRollAmt), std::abs(kickRollAmt));
    }

    if (mainCamTransform) {
        Transform& cam = mainCamTransform->transform();
        kickRotation = euler(cam.localEulerAngles() - Vec3(up, side, 0));
        // Only a tenth of the way to the kicked rotation is taken, so an up of 7 degrees moves the
        // view by about 0.7.
        cam.setLocalRotation(glm::slerp(cam.localRotation(), kickRotation, 0.1f));
    }

    if (!useViewClimb || dz || !look) return;
    if (!useRecoilIncrease) {
        if (viewClimbUp > 0) look->recoilY += up * 0.125f * viewClimbUp;
        if (viewClimbSide > 0 || viewClimbRight > 0) look->recoilX += viewClimbRight + side * 0.25f * viewClimbSide;
        return;
    }
    float d;
    // Past shotsBeforeRecoil the climb grows faster than the shot count. With shotsBeforeRecoil 4
    // and viewKickIncrease 2, the fifth bullet gives 2^1.2 / 2, about 1.15, and the eighth about
    // 3.45.
    if (bulletsJustFired > shotsBeforeRecoil && !prone)
        d = std::pow(static_cast<float>(bulletsJustFired + 1 - shotsBeforeRecoil), 1.2f) / viewKickIncrease;
    else
        d = prone ? 0.5f : 1.2f;
    if (viewClimbUp > 0) look->recoilY += d / 6 * (up * 0.125f * viewClimbUp);
    if (viewClimbSide > 0 || viewClimbRight > 0) look->recoilX += d * 0.5f * (viewClimbRight + side * 0.25f * viewClimbSide);
}

// True means the sequence was started, not that bullets will move: Reload can still refuse, for
// example while the weapon is hidden.
bool WeaponBehavior::CheckForReload() {
    if (reloading() || ammo <= 0 || !doReload || bulletsLeft >= bulletsPerClip) return false;
    if (now() - shootStartTime <= fireRate || fireHeld()) return false;
    sprintReloadState = true;
    startSequence("Reload", Reload());
    return true;
}

Sequence WeaponBehavior::Reload() {
    if (meleeActive || weaponHidden()) co_return;
    // A level's opening moments are not a reload the player asked for.
    if (levelTime() <= 2.0f) co_return;
    if (movement && movement->sprinting && (std::abs(horizontal) > 0.75f || std::abs(vertical) > 0.75f) &&
        !movement->sprintCancelled && !movement->reloadWhileSprinting)
        co_return;
    if (ammo < 1) co_return;

    if (player) player->zoomed = false;

    const bool whole = bulletsToReload == bulletsPerClip;
    if (whole) {
        if (otherfx) {
            otherfx->volume = 1;
            otherfx->clip = reloadSnd;
            if (reloadSnd) otherfx->Play();
        }
        if (CameraAnimatorComponent) {
            CameraAnimatorComponent->speed = 1;
            const char* t = PistolSprintAnim                                       ? "CamReloadPistol"
                            : (weaponNumber == 5 || weaponNumber == 6 || weaponNumber == 7) ? "CamReloadAK47"
                                                                                    : "CamReloadMP5";
            CameraAnimatorComponent->SetTrigger(t);
        }
        trigger(WeaponAnimatorComponent, "Reload");
    }

    // Raised before the wait, so that CheckForReload turns down a second reload while this one
    // runs.
    setReloading(true);
    reloadStartTime = now();
    burstState = false;
    burstShotsFired = 0;

    // The first step of a stepwise reload loads at once; later steps find bulletsReloaded above
    // zero and wait.
    if (whole || bulletsReloaded > 0) co_await waitSeconds(reloadTime);

    // Counted after the wait, so it fits the magazine as it is now.
    bulletsNeeded = bulletsPerClip - bulletsLeft;

    if (whole) {
        setReloading(false);
        if (ammo < bulletsNeeded) {
            bulletsLeft += ammo;
            ammo = 0;
        } else {
            ammo -= bulletsNeeded;
            bulletsLeft = bulletsPerClip;
        }
        co_return;
    }

    const int n = std::min(bulletsNeeded, bulletsToReload);
    if (ammo < n) {
        bulletsLeft += ammo;
        ammo = 0;
    } else {
        bulletsLeft += n;
        ammo -= n;
        bulletsReloaded += bulletsToReload;
    }

    if (bulletsNeeded < 1) {
        setReloading(false);
        bulletsReloaded = 0;
        co_return;
    }

    trigger(WeaponAnimatorComponent, "Reload");
    trigger(CameraAnimatorComponent, "CamReloadSingle");
    const bool prone = movement && movement->prone;
    // bulletsNeeded predates this step's load. With 5 of 8 loaded and steps of 1 it reads 3, 2,
    // then 1, and the third step takes the closing branch.
    if (bulletsToReload < bulletsNeeded && ammo > 0) {
        if (otherfx) otherfx->clip = reloadSnd;
        if (!prone) trigger(PlayerModelAnim, "ReloadSingle");
    } else {
        if (otherfx) otherfx->clip = reloadLastSnd;
        trigger(WeaponAnimatorComponent, "Neutral");
        if (!prone) trigger(PlayerModelAnim, "ReloadLast");
        if (tpUseShotgunAnims) trigger(tpShotgunAnim, "Pump");
        reloadLastStartTime = now();
        setReloading(false);
    }
    if (otherfx) {
        const float ts = engine().clock().timeScale;
        otherfx->volume = 1;
        otherfx->pitch = engine().random().range(0.95f * ts, ts);
        if (otherfx->clip) otherfx->PlayOneShot(otherfx->clip, 1.0f / std::max(otherfx->volume, 1e-4f));
    }
    reloadEndTime = now();
    // The next step, started once this one is done so that its reloading flag stands: it waits,
    // loads what is still missing and, once nothing is, ends the reload.
    startSequence("Reload", Reload());
}

}  // namespace longshot
