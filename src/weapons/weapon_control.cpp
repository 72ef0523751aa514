// The selected weapon each frame: it reads the rig's state and this frame's input and decides
// whether it is lowered, sprinting, recovering, reloading, pulling, striking or firing; after the
// frame it rolls the model and checks the reserve ammunition.
#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/ammo_display.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "weapons/mission_hooks.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {

// Signed degrees from one angle to the other, between -180 and 180. From 350 to 10, fmod gives
// -340 and adding 360 makes it 20; from 10 to 350 the result is -20.
float deltaAngle(float current, float target) {
    float d = std::fmod(target - current, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Critically damped smoothing toward an angle by the shortest way round.
float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
    // The target is restated next to the current angle, so 350 toward 10 is smoothed toward 370.
    // The result may leave the range 0 to 360, which deltaAngle() accepts. The infinite limit
    // leaves the speed uncapped.
    return smoothDamp(current, current + deltaAngle(current, target), velocity, smoothTime,
                      std::numeric_limits<float>::infinity(), dt);
}

// The share is clamped because callers pass five times the frame time, which exceeds 1 when that
// is over 0.2 seconds.
Color towards(const Color& from, const Color& to, float t) { return Color::lerp(from, to, clamp01(t)); }

}  // namespace

// ---- frame update --------------------------------------------------------------------------

void WeaponBehavior::update() {
    // The frame has three parts: readings and poses that need a running clock, the audio pitches,
    // which are also set in a pause, and then the actions. The first part renews the state, such
    // as canShoot and the reload flag, that the actions test.
    Clock& clock = engine().clock();
    const float timeScale = engine().clock().timeScale;
    const float dt = clock.deltaTime();

    if (timeScale > 0 && dt > 0) {
        if (movement) {
            horizontal = movement->inputX;
            vertical = movement->inputY;
        }

        if (mainCamTransform) {
            // The parent's direction is used because updateGunAngles() turns this object itself;
            // the sway of the model thus stays out of the aim.
            const Transform* parent = transform().parent();
            weaponRay.origin = cameraPosition();
            weaponRay.direction = parent ? parent->forward() : transform().forward();
            // The ray starts at the camera, so this comes out as the ray's direction at unit
            // length.
            weaponLookDirection = glm::normalize(weaponRay.origin + weaponRay.direction * 20.0f - cameraPosition());
        }

        if (thirdPerson()) {
            // The first-person model is shrunk almost to nothing, not deactivated, and gets its
            // stored scale back on the return to first person.
            if (!thirdpersonState && weaponMesh) weaponMesh->transform().setLocalScale(Vec3(0.001f));
            thirdpersonState = true;
            readyTimeAmt = readyTime * 0.2f;
        } else if (thirdpersonState) {
            if (weaponMesh) weaponMesh->transform().setLocalScale(initialWeaponMeshScale);
            thirdpersonState = false;
        }

        // A weapon without a magazine, such as a thrown one, is put out of sight when its reserve
        // is used up.
        if (!doReload && !nonReloadWeapon && ammo < 1 && movement) movement->hideWeapon = true;

        updateShading();

        // An explicit shot origin wins; otherwise the point lies shotOriginDist behind the muzzle
        // flash. With neither, the old value stays.
        if (shotOrigin) originPoint = shotOrigin->transform().position();
        else if (muzzleFlash)
            originPoint = muzzleFlash->transform().position() - muzzleFlash->transform().forward() * shotOriginDist;

        updateAmmoCounters();

        if (!unarmed) {
            if (player && player->hitPoints >= 1) {
                lastReload = now() < reloadLastStartTime + reloadLastTime;
                updateReloadInterruption();
                updateHiddenAndSprint();

                // Letting go of the trigger arms the next empty click and lifts the underwater
                // block. The audio clock is sampled here too, at most about every two seconds.
                if (!fireHeld()) {
                    cantFireState = true;
                    waterFireState = false;
                    if (now() - oldTimeChecked > 2.0f) {
                        oldTime = AudioSystem::of(engine()).dspTime();
                        oldTimeChecked = now();
                    }
                }

                // The empty click needs magazine and reserve both empty. Clearing cantFireState
                // makes it sound once per press, since only a released trigger sets it again here.
                if (fireHeld() && cantFireState && canShoot && bulletsLeft < 1 && doReload && ammo < 1 &&
                    !meleeIfNoAmmo && ownStateRunPast65()) {
                    click();
                    shooting = false;
                    cantFireState = false;
                }

                updateFireMode();

                // With the default fireRate of 0.097, a pause of about 0.3 seconds ends the run of
                // shots being counted.
                if (now() - shootStartTime > fireRate + 0.2f) bulletsJustFired = 0;
            }
            updateSprintPose();
        }
    }

    // The pitches follow the clock even in a pause, so paused shots hold still.
    if (otherfx) otherfx->pitch = timeScale;
    // Must come before the two automatic-fire sources, which copy this pitch. A firePitch of 1 at
    // half speed gives 0.5.
    if (firefx) firefx->pitch = firePitch * timeScale;
    if (autoFireAsource1 && firefx) autoFireAsource1->pitch = firefx->pitch;
    if (autoFireAsource2 && firefx) autoFireAsource2->pitch = firefx->pitch;

    // Asked again because the pitches above also run in a pause; shots, reloads and the light
    // switch must not.
    if (!(timeScale > 0)) return;

    if (thirdPerson()) {
        muzzleRendererComponent = TPmuzzleRenderer;
        if (FPmuzzleRenderer) FPmuzzleRenderer->setEnabled(false);
    } else {
        muzzleRendererComponent = FPmuzzleRenderer;
    }

    if (!unarmed) {
        if (player && player->hitPoints > 0) {
            updateMuzzleFade();

            // A reload by hand needs a partly used magazine, something in reserve, the last shot
            // finished and the trigger up.
            if (input && input->reloadPress && !reloading() && ammo > 0 && doReload && bulletsLeft < bulletsPerClip &&
                now() - shootStartTime > fireRate && !fireHeld()) {
                // Set before the sequence starts, so that until updateHiddenAndSprint() clears it
                // an interruption adds no rounds.
                sprintReloadState = true;
                startSequence("Reload", Reload());
            }

            // The order matters: the release step sets doReleaseFire, which updateTrigger() reads
            // in the same frame, and the strike sets meleeActive, which keeps a held trigger from
            // firing on top of it.
            updatePullAndRelease();
            updateOffhandStrike();
            updateTrigger();

            if (now() - shootStartTime > 0.2f) shooting = false;
        } else if (doReleaseFire && weaponHolder) {
            // The player died with a release ready; the offhand throw is closed so that the holder
            // does not wait for it.
            weaponHolder->offhandThrowActive = false;
        }
    }

    updateGunAngles();
    updateLight();
}

void WeaponBehavior::updateAmmoCounters() {
    for (AmmoDisplay* d : {ammoDisplay.get(), shadowAmmoDisplay.get()}) {
        if (!d) continue;
        // Melee weapons and empty hands leave the magazine flag as it is, yet their counts are
        // still written.
        if (!unarmed && meleeSwingDelay == 0) d->magazineDisplay = doReload;
        d->setCounts(bulletsLeft, ammo);
    }
}

void WeaponBehavior::updateShading() {
    const float t = engine().clock().smoothDeltaTime() * 5;
    const Color white{1, 1, 1, 1};
    if (shadeWeapon) {
        // The ray toward the sun is cast once per updateInterval, not each frame; in between, the
        // color keeps moving by the last answer.
        if (sunLightObj && now() > lastUpdate + updateInterval) {
            // The test starts a quarter unit below the camera. Without a camera the last point is
            // used again.
            if (mainCamTransform) litPos = cameraPosition() - 0.25f * mainCamTransform->transform().up();
            if (!manualShadingMode)
                shaded = physics()->linecast(litPos, sunLightObj->transform().position(), bulletMask).has_value();
            lastUpdate = now();
        }
        // The red channel alone decides whether the darkening has arrived. Once it has, the
        // function returns and the materials are not written again.
        if (shaded && smoothedColor.r > shadeColor.r) smoothedColor = towards(smoothedColor, shadeColor, t);
        else if (!shaded) smoothedColor = towards(smoothedColor, white, t);
        else return;
    } else {
        // A weapon that is not shaded and already white leaves its materials alone; otherwise it
        // fades back to white after shading was switched off.
        if (smoothedColor == white && !shaded) return;  // nothing to write
        smoothedColor = towards(smoothedColor, white, t);
        shaded = false;
    }
    for (auto& m : materialList)
        if (m) m->setColor("_Color", smoothedColor);
}

void WeaponBehavior::updateReloadInterruption() {
    if (!doReload || meleeActive) return;
    // The two reload styles differ when broken off: round by round keeps what is already loaded,
    // while a whole magazine counts only from its half on.
    const bool oneByOne = bulletsToReload != bulletsPerClip;
    // Sprinting breaks a reload only when the player really moves, the rig forbids reloading on
    // the run and the trigger is up.
    const bool sprintInterrupt = movement && movement->sprinting && !movement->reloadWhileSprinting && !fireHeld() &&
                                 !movement->sprintCancelled && movement->moving;
    // Firing may break off a round-by-round reload, but not at once: with bulletsToReload at 1, at
    // least two rounds must be in and reloadTime must have passed since reloadEndTime.
    const bool fireInterrupt = fireHeld() && oneByOne && bulletsReloaded >= 2 * bulletsToReload &&
                               now() - reloadEndTime > reloadTime;
    if (sprintInterrupt || fireInterrupt || weaponHidden()) {
        // With nothing to stop, the return still matters: it skips the automatic reload below, so
        // none starts while the cause lasts.
        if (!reloading()) return;
        setReloading(false);
        stopSequence("Reload");
        if (oneByOne) {
            bulletsReloaded = 0;
            // Times far in the past make later waits on them count as over, and lastReload turns
            // false.
            reloadStartTime = reloadEndTime = reloadLastStartTime = -16;
        }
        if (CameraAnimatorComponent) {
            CameraAnimatorComponent->speed = 1;
            CameraAnimatorComponent->SetTrigger("CamIdle");
        }
        // With a reloadTime of 1.75 this is reached after 0.875 seconds.
        if (!oneByOne && now() - reloadStartTime > reloadTime * 0.5f && !sprintReloadState) {
            // Far enough in that the magazine is already seated.
            bulletsNeeded = bulletsPerClip - bulletsLeft;
            // The reserve may not fill the gap. With 10 of 30 rounds left, 20 are needed: a
            // reserve of 15 gives 25 and 0, a reserve of 50 gives 30 and 30. The total stays the
            // same in both cases.
            if (ammo < bulletsNeeded) {
                bulletsLeft += ammo;
                ammo = 0;
            } else {
                ammo -= bulletsNeeded;
                bulletsLeft = bulletsPerClip;
            }
            sprintReloadState = true;
        } else {
            if (otherfx) otherfx->clip.reset();
            if (!oneByOne) trigger(WeaponAnimatorComponent, "Reload");
        }
        return;
    }
    // An empty magazine reloads by itself, but not during a weapon switch, before the weapon is
    // ready or before the last shot's interval is over.
    if (bulletsLeft < 1 && now() - shootStartTime > fireRate &&
        (canShoot || (movement && movement->reloadWhileSprinting)) && ammo > 0 && !reloading() &&
        !(weaponHolder && weaponHolder->switching) && !weaponHidden() && now() > startTime + readyTimeAmt)
        startSequence("Reload", Reload());
}

void WeaponBehavior::updateHiddenAndSprint() {
    if (weaponHidden()) {
        // A lowered weapon must not keep a drawn bow or a grenade in hand, so the pull and the
        // holder's grenade flags are cleared together.
        CancelWeaponPull(false);
        hideAnimState = true;
        if (weaponHolder) {
            weaponHolder->pullGrenade = false;
            weaponHolder->offhandThrowActive = false;
            weaponHolder->grenadeThrown = false;
        }
        if (movement && movement->lowerGunForClimb) {
            // The model is moved further for melee weapons, which have a swing delay. Climbing
            // also takes away the right to shoot, whereas lowering for another reason goes through
            // recover().
            if (sights) sights->climbOffset = meleeSwingDelay == 0 ? -0.4f : -1.4f;
            canShoot = false;
            sprintState = false;
        } else {
            recover();
        }
        return;
    }

    hideAnimState = false;
    if (sights) sights->climbOffset = 0;
    if (!movement) {
        recover();
        return;
    }
    const MovementController& m = *movement;
    // Prone is treated like sprinting here, so a crawling player goes on to the movement test and
    // cannot shoot on the move. A held trigger ends a sprint but not a crawl; a reload, crouching,
    // aiming a gun, a jump or a fall of more than 0.75 also lead to recover().
    const bool notSprinting = (!m.sprinting && !m.prone) || (reloading() && !m.reloadWhileSprinting) || m.crouched ||
                              (zoomed() && meleeSwingDelay == 0) || m.sprintCancelled || (!m.grounded && m.jumping) ||
                              m.fallingDistance > 0.75f || (fireHeld() && !m.prone);
    if (notSprinting) {
        recover();
        sprintReloadState = false;
        return;
    }
    // The sprint flag alone is not enough: a player who holds sprint but stands still may shoot.
    // Forward-only sprint asks for forward or backward input, and prone also counts sideways
    // input.
    const bool reallyMoves = (vertical != 0 && m.forwardOnlySprint) || (m.moving && !m.forwardOnlySprint) ||
                             (horizontal != 0 && m.prone);
    if (reallyMoves) {
        sprintState = false;
        canShoot = false;
    } else {
        recover();
    }
}

void WeaponBehavior::updateFireMode() {
    const bool pressed = input && (input->fireModePress || input->padUpPress);
    if (!pressed) {
        // The button has been seen up, so the next press may act.
        fireModeState = true;
        return;
    }
    if (!(fireModeState && canShoot && !reloading() && ownStateRunPast65())) return;
    // A press cuts off a running burst and a pending release, even on a weapon whose mode cannot
    // be changed.
    burstState = false;
    burstShotsFired = 0;
    doReleaseFire = false;
    if (!fireModeSelectable) return;
    // With burstAndAuto the modes go from single shots to burst, to automatic and back to single.
    // Without it, single shots alternate with whatever burstFire selects.
    if (semiAuto) {
        fireModeState = false;
        semiAuto = false;
        muzzleFlashReduction = projectileCount < 2 ? 6.5f : 2.0f;
        click();
        if (burstAndAuto && !burstFire) burstFire = true;
    } else {
        if (burstAndAuto && burstFire) burstFire = false;
        else semiAuto = true;
        fireModeState = false;
        // Single shots fade more slowly than the other modes: at 3.5 a full flash lasts about 0.29
        // seconds, at 6.5 about 0.15. Weapons with several pellets keep 2 in either branch.
        muzzleFlashReduction = projectileCount < 2 ? 3.5f : 2.0f;
        click();
    }
}

void WeaponBehavior::updateSprintPose() {
    // The sprint pose needs a weapon that cannot shoot, is visible and is not reloading, on a
    // player who moves upright. After prone it waits until the camera is back at standing height.
    bool off = canShoot || weaponHidden() || reloading();
    if (movement) {
        const MovementController& m = *movement;
        off = off || m.crouched || (m.risenFromProne && m.cameraHeight < m.standingCameraHeight) ||
              m.sprintCancelled || !m.moving;
    }
    // Triggers go out on a change alone; repeating them each frame would restart the request. The
    // holder gets the time of the change in both directions.
    if (off && sprintAnimState) {
        if (weaponHolder) weaponHolder->sprintSwitchTime = now();
        trigger(AnimatorComponent, "SprintingReverse");
        sprintAnimState = false;
    } else if (!off && !sprintAnimState) {
        if (weaponHolder) weaponHolder->sprintSwitchTime = now();
        trigger(AnimatorComponent, "Sprinting");
        sprintAnimState = true;
    }
}

void WeaponBehavior::updateMuzzleFade() {
    const float dt = engine().clock().deltaTime();
    if (muzzleFlash && muzzleRendererComponent && muzzleRendererComponent->enabled()) {
        if (muzzleFlashColor.a > 0) {
            // Stopped at 0 so that the test below switches the renderer off in the same frame.
            muzzleFlashColor.a = std::max(0.0f, muzzleFlashColor.a - muzzleFlashReduction * dt);
            if (Material* m = muzzleRendererComponent->material()) m->setColor("_TintColor", muzzleFlashColor);
        }
        if (muzzleFlashColor.a <= 0) muzzleRendererComponent->setEnabled(false);
    }
    if (muzzleLightObj && muzzleLightComponent) {
        // Third person keeps the first-person light dark and drops its remaining intensity, so
        // none of it reappears on the way back.
        if (thirdPerson()) {
            muzzleLightComponent->setEnabled(false);
            muzzleLightComponent->intensity = 0;
        } else if (muzzleLightComponent->enabled()) {
            // The light holds its brightness for muzzleLightDelay and then falls by
            // muzzleLightReduction per second: at 100, an intensity of 2 lasts 0.02 seconds more.
            if (now() - shootStartTime > muzzleLightDelay)
                muzzleLightComponent->intensity -= muzzleLightReduction * dt;
            if (muzzleLightComponent->intensity <= 0) muzzleLightComponent->setEnabled(false);
        }
    }
}

void WeaponBehavior::updatePullAndRelease() {
    // These returns freeze a pull where it stands and leave its flags alone; canceling is done by
    // CancelWeaponPull().
    if (!fireOnRelease || ammo <= 0 || meleeActive) return;
    if (cameraController && cameraController->rotating) return;
    if (weaponHolder && weaponHolder->showGrenade) return;
    if ((movement && movement->holdingObject) || weaponHidden() || hideAnimState) return;

    const float dt = engine().clock().deltaTime();
    const bool offhand = weaponHolder && weaponHolder->offhandThrowActive;
    // The second half keeps a negative grenade slot from matching a negative current slot.
    const bool isGrenadeWeapon = weaponHolder && weaponHolder->grenadeWeapon == weaponHolder->currentWeaponIndex &&
                                 weaponHolder->grenadeWeapon >= 0;
    // Two things can hold the pull: the trigger, unless an offhand throw is under way, or the
    // holder's request for a grenade. Both wait until the last shot and the last release are over.
    const bool held = ((fireHeld() && !offhand) || (isGrenadeWeapon && weaponHolder->pullGrenade)) &&
                      now() - shootStartTime > fireRate && now() > releaseTimer + releaseTime;
    const bool magazineReloading = doReload && reloading();

    if (held) {
        if (fireHoldTimer < maxHoldTime) {
            fireHoldTimer += dt;
            // Half of maxHoldTime gives 0.5; the cap keeps the last frame from going over 1.
            fireHoldMult = std::min(1.0f, fireHoldTimer / maxHoldTime);
        }
        // Runs once per pull. Both flags must be down, so a new pull cannot start over a release
        // still being played.
        if (!pullAnimState && !releaseAnimState) {
            trigger(WeaponAnimatorComponent, "Pull");
            if (tpWeaponAnimType == 6) {
                trigger(PlayerModelAnim, "BowPull");
                if (tpBowAnim && tpBowAnim->isActiveAndEnabled() && !(movement && movement->prone))
                    tpBowAnim->SetTrigger("BowPull");
            }
            if (CameraAnimatorComponent) {
                if (doCamPullAnim1) {
                    CameraAnimatorComponent->speed = CamPullAnim1speed;
                    CameraAnimatorComponent->SetTrigger("CamMeleeSwingRight");
                }
                if (doCamPullAnim2) {
                    CameraAnimatorComponent->speed = CamPullAnim2speed;
                    CameraAnimatorComponent->SetTrigger("CamSwitch");
                }
            }
            if (pullSnd && otherfx) otherfx->PlayOneShot(pullSnd, 1.0f);
            pullTimer = now();
            pullAnimState = releaseAnimState = fireOnReleaseState = true;
            // Clears the finished release of the previous throw, which would otherwise still count
            // as permission to fire.
            doReleaseFire = false;
        }
        // Letting go of the grenade button ends the request here; the release begins in a later
        // frame, when `held` is false.
        if (isGrenadeWeapon && weaponHolder->pullGrenade && input && !input->grenadeHold)
            weaponHolder->pullGrenade = false;
        return;
    }

    if (fireOnReleaseState) {
        // A short tap still plays the whole pull. With a pullTime of 0.5, a pull begun at 10.0 and
        // let go at 10.1 is released after 10.5, and with a releaseTime of 0.5 it fires after
        // about 11.0.
        if (now() > pullTimer + pullTime && now() > startTime + readyTimeAmt) {
            pullAnimState = false;
            releaseTimer = now();
            if (!magazineReloading) {
                trigger(WeaponAnimatorComponent, "Fire");
                if (tpWeaponAnimType == 7) trigger(PlayerModelAnim, "Throw");
                if (tpBowAnim && tpBowAnim->isActiveAndEnabled()) tpBowAnim->SetTrigger("Release");
                if (CameraAnimatorComponent) {
                    if (doCamReleaseAnim1) {
                        CameraAnimatorComponent->speed = CamReleaseAnim1speed;
                        CameraAnimatorComponent->SetTrigger("CamMeleeSwingRight");
                    }
                    if (doCamReleaseAnim2) {
                        CameraAnimatorComponent->speed = CamReleaseAnim2speed;
                        CameraAnimatorComponent->SetTrigger("CamSwitch");
                    }
                }
            }
            fireOnReleaseState = false;
        }
        return;
    }

    // releaseAnimState makes this happen once per release. A magazine still reloading drops the
    // shot but clears the flag, so the next pull can begin.
    if (now() > releaseTimer + releaseTime) {
        if (releaseAnimState) {
            if (!magazineReloading) {
                doReleaseFire = true;
                if (otherfx) otherfx->Stop();
            }
            releaseAnimState = false;
        }
        if (offhand && isGrenadeWeapon) weaponHolder->grenadeThrown = true;
    }
}

void WeaponBehavior::updateOffhandStrike() {
    if (!offhandMeleeAttack) return;
    if ((movement && movement->holdingObject) || weaponHidden()) return;
    if (cameraController && cameraController->rotating) return;
    // Without a look controller the pitch counts as 0 and the strike is allowed.
    if (!((look ? look->pitchInput : 0) > -70 || allowDownwardMelee)) return;

    const bool noBullets = meleeSwingDelay == 0 && ammo == 0 && bulletsLeft == 0;
    const bool press = input && (input->meleePress || (meleeIfNoAmmo && noBullets && input->firePress));
    const bool proneMoving = movement && movement->prone && movement->moving;
    const bool offhand = weaponHolder && weaponHolder->offhandThrowActive;
    // A strike may break off a reload but not a charged pull, a burst, an offhand throw or a
    // crawl. It also waits for the last shot, the last strike and the weapon's ready time.
    if (press && !meleeActive && now() - shootStartTime > fireRate && now() > lastMeleeTime + meleeAttackTime &&
        !offhand && fireHoldMult == 0 && now() > startTime + readyTimeAmt && !proneMoving && !burstState) {
        // Set before Fire(), so the call finds the strike already marked; clearing the reload
        // first keeps its sequence from adding rounds during the blow.
        meleeActive = true;
        lastMeleeTime = now();
        meleeBlendState = true;
        lastFireTime = nextFireTime = 0;
        stopSequence("Reload");
        setReloading(false);
        if (otherfx) otherfx->clip.reset();
        Fire();
    }
    // Runs in frames without a press too, since this is where the strike ends.
    if (now() > lastMeleeTime + meleeAttackTime) {
        meleeActive = false;
        if (meleeBlendState && bulletsToReload != bulletsPerClip) meleeBlendState = false;
    }
}

void WeaponBehavior::updateTrigger() {
    // Pull weapons ignore the held trigger here and wait for doReleaseFire, which the underwater
    // state can hold back.
    const bool mayFire = (fireHeld() && !fireOnRelease && !meleeActive) ||
                         (fireOnRelease && doReleaseFire && !waterFireState);
    if (!mayFire) {
        semiState = false;
        burstHold = false;
    } else if (semiAuto) {
        if (!semiState) {
            Fire();
            // Latched whether or not Fire() led to a shot, so one press makes one attempt.
            semiState = true;
        }
    } else if (burstFire) {
        if (!burstState && !burstHold) {
            burstState = true;
            if (burstShotsFired < burstShots) burstHold = true;
        }
    } else {
        Fire();
    }

    // Outside the trigger test on purpose of order: a burst started above gets its first Fire() in
    // the same frame and goes on after the trigger is let go.
    if (burstState && burstFire) {
        const bool broken = !canShoot || reloading() || (weaponHolder && weaponHolder->switching) ||
                            now() <= startTime + readyTimeAmt;
        if (broken) {
            burstState = false;
            burstShotsFired = 0;
            if (burstShots > 0) Fire();
        } else if (burstShotsFired < burstShots) {
            // Called each frame until the count reaches burstShots; the count is not raised here.
            // With 3, the calls go on at 0, 1 and 2, and at 3 the burst closes.
            Fire();
        } else {
            burstState = false;
            burstShotsFired = 0;
        }
    }
}

void WeaponBehavior::updateGunAngles() {
    const float sdt = engine().clock().smoothDeltaTime();
    if (!(sdt > 0) || unarmed) return;
    // The pivot's yaw is added to the target, not to the result, so it is smoothed along with the
    // rest.
    const float yawOffset = weaponPivot ? weaponPivot->animatedYawOffset : 0;
    gunAngles.x = smoothDampAngle(gunAngles.x, gunAnglesTarget.x, gunAngleVel.x, 0.14f, sdt);
    gunAngles.y = smoothDampAngle(gunAngles.y, gunAnglesTarget.y + yawOffset, gunAngleVel.y, 0.14f, sdt);
    gunAngles.z = smoothDampAngle(gunAngles.z, gunAnglesTarget.z, gunAngleVel.z, 0.14f, sdt);
    transform().setLocalEulerAngles(gunAngles);
}

void WeaponBehavior::updateLight() {
    if (!useLight) return;
    if (spot) {
        Transform& s = spot->object().transform();
        // Aiming uses the camera position in third person too; otherwise the light sits behind,
        // above and to the right of the body.
        if (!thirdPerson() || zoomed()) {
            s.setPosition(cameraPosition());
            Quat r = lightBaseObj ? lightBaseObj->transform().rotation() : Quat(1, 0, 0, 0);
            if (flipLightFacing) r = r * euler(0, 180, 0);
            s.setRotation(r);
        } else if (thirdPersonBody) {
            const Transform& b = thirdPersonBody->transform();
            s.setPosition(b.position() - 1.2f * b.forward() + 0.5f * b.up() + 0.5f * b.right());
            s.setRotation(b.rotation());
        }
    }
    const bool press = input && (input->flashlightPress || (useZoomSwitch && input->zoomPress));
    if (!press) return;
    click();
    // The three parts read the old lightOn, which is turned over last; changing it earlier would
    // leave them out of step.
    if (lightConeMesh) lightConeMesh->setEnabled(!lightOn);
    if (spot) spot->setEnabled(!lightOn);
    if (point) point->setEnabled(!lightOn);
    lightOn = !lightOn;
}

// ---- late update ---------------------------------------------------------------------------

void WeaponBehavior::lateUpdate() {
    Clock& clock = engine().clock();
    // The roll waits in a pause because its smoothing needs a time step above 0; the ammunition
    // check below runs regardless.
    if (engine().clock().timeScale > 0 && clock.deltaTime() > 0 && clock.smoothDeltaTime() > 0) lateRoll();

    GetUsedAmmo();
    // Looks at the reserve alone, so rounds still in the magazine do not delay it, and it repeats
    // each frame while the reserve is empty.
    if (ammo <= 0) missionGameFailed(engine());
}

void WeaponBehavior::lateRoll() {
    const float sdt = engine().clock().smoothDeltaTime();
    float target = 0;
    // For fireRate seconds after a shot the target stays 0, which lets the model swing level
    // before it rolls back.
    if (now() - shootStartTime > fireRate) {
        if (player && player->backstabPossible) target = backstabRoll;
        else if (zoomIsBlock && zoomed()) target = blockRoll;
    }
    weapRollAmt = target;
    weapRollAmtSmoothed = smoothDampAngle(weapRollAmtSmoothed, weapRollAmt, rollAngleVel, 0.1f, sdt);
    strafeSmoothed = lerp(strafeSmoothed, movement ? movement->inputX : 0, sdt * 7);
    const float sideSway = sights ? sights->sideSway : 0;
    const float pivotRoll = weaponPivot ? weaponPivot->animatedRollOffset : 0;
    const float bobRoll = (animationOffsets ? animationOffsets->weaponRoll : 0) * (sights ? sights->weaponRollBobFactor : 0);
    // The parts are summed as degrees on top of the model's starting roll. Only the backstab or
    // block part goes through the angle smoothing; strafing has its own easing.
    rollRot = initialRollAngle + weapRollAmtSmoothed + sideSway * rollSwayAmt + pivotRoll - strafeSmoothed * strafeRoll -
              bobRoll;
    if (!weaponMesh) return;
    Transform& mesh = weaponMesh->transform();
    // Just the difference is turned below: a model at 5 degrees that should be at 15 gets 10, by
    // the shorter way round.
    rollNeutralAngle = deltaAngle(mesh.localEulerAngles().z, rollRot);

    if (zoomed() && !zoomIsBlock) {
        const Vec3 p = mesh.localPosition();
        const Vec3 d = weaponMeshInitalPos - p;
        const float step = sdt * 0.05f;
        const float len = glm::length(d);
        // Moves at 0.05 units per second, or 0.001 in a frame of 0.02 seconds. The last step lands
        // exactly on the target, and the zero test avoids dividing by a length of 0.
        mesh.setLocalPosition(len <= step || len == 0 ? weaponMeshInitalPos : p + d / len * step);
    }
    if (!muzzleFlash && !shotOrigin) return;
    // Roll about the model's own forward axis through the muzzle point.
    const Vec3 pivot = muzzlePoint();
    // Axis and pivot are read before the model is changed. Applying the same turn to its offset
    // from the pivot and to its rotation leaves the muzzle point where it was.
    const Vec3 axis = mesh.forward();
    const Quat q = glm::angleAxis(rollNeutralAngle * kDeg2Rad, axis);
    mesh.setPosition(pivot + q * (mesh.position() - pivot));
    mesh.setRotation(q * mesh.rotation());
}

}  // namespace longshot
