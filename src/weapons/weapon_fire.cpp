// Firing and hit resolution: whether the weapon may shoot now, the shot sequence that swings a
// melee weapon or fires the pellets, the spray of one pellet, what a hit does, and the kill
// camera's shot.
#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/enemy/location_damage.h"
#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/damage_receivers.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/impact_effects.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/projectiles.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "weapons/custom_damage.h"
#include "weapons/kill_camera.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {
// Fire is the gate: it applies the refusals, schedules the sound and restarts FireOneShot, which
// spends the round and works through the pellets. SprayDirection gives each pellet its direction,
// and then either a cast hands what it meets to HitObject or a pooled projectile is launched.
// HitObject pushes bodies, deals damage by layer and spawns impacts. If it strikes a hit box while
// the kill camera is armed, killCameraHit switches the weapon to a pooled bullet and calls Fire
// again, and Flasher repeats that call over real time until it checks for the bullet.
constexpr int kKillCameraBulletPool = 19;
constexpr float kKillCameraFireRate = 0.101f;
}  // namespace

// The pool is looked up on first use and kept. A failed search is repeated on the next call, and
// the result can be null, so callers check it.
ObjectPool* WeaponBehavior::weaponPool() {
    if (!pool_) pool_ = ObjectPool::find(engine());
    return pool_.get();
}

// ---- Fire ----------------------------------------------------------------------------------

void WeaponBehavior::Fire() {
    // The time checks below share this one reading. A refused shot spends no round, though the
    // underwater click flags and the sound timers may already have changed.
    const float t = now();
    const float timeScale = engine().clock().timeScale;

    // A melee strike needs no ammunition and ignores semiState. Weapons with doReload count
    // bulletsLeft; the others draw straight from ammo.
    if (!meleeActive) {
        if (doReload && bulletsLeft <= 0) return;
        if (!doReload && ammo < 1) return;
        if (semiAuto && semiState) return;
    }
    if (cameraController && cameraController->rotating) return;
    if (disableFiring && thirdPerson()) return;
    if (underwater() && !meleeActive && (!fireableUnderwater || (movement && movement->lowerGunForSwim))) {
        // Clearing the flag here makes the click sound once, not on each call while the trigger
        // stays held under water.
        if (cantFireState) {
            click();
            cantFireState = false;
            waterFireState = true;
        }
        return;
    }
    // True for weapons that load in portions, for example one round at a time into a clip of
    // eight.
    const bool oneByOne = bulletsToReload != bulletsPerClip;
    const bool skipReloadCheck = meleeActive || (!oneByOne && !reloading()) || (!doReload && ammo > 0);
    if (!skipReloadCheck) {
        // A portioned reload can be broken off by firing. With bulletsToReload at 1, that takes at
        // least 2 rounds loaded and more than reloadTime since reloadEndTime; outside a reload one
        // round is enough.
        const bool mayInterrupt = (!reloading() && oneByOne && bulletsLeft > 0) ||
                                  (reloading() && oneByOne && bulletsLeft >= 2 * bulletsToReload &&
                                   t > reloadEndTime + reloadTime);
        if (!mayInterrupt) return;
    }
    const bool ready = canShoot && !(weaponHolder && weaponHolder->switching);
    // A release shot passes this check and the recovery check below, but it still has to wait out
    // readyTimeAmt after startTime.
    if (!ready && !doReleaseFire && !meleeActive) return;
    if (t <= recoveryTime + recoveryTimeAmt && !thirdPerson() && !doReleaseFire && !meleeActive) return;
    if (t <= startTime + readyTimeAmt) return;

    const double audioClock = AudioSystem::of(engine()).dspTime();
    // Fast weapons are timed on the audio clock when it has moved on from oldTime; otherwise game
    // time is used.
    if (audioClock != oldTime && fireRate < 0.3f) {
        time = audioClock;
        audioDisabled = false;
    } else {
        time = t;
        if (!audioDisabled) {
            // The saved times belong to the other clock and cannot be compared with this one, so
            // they are cleared once at the switch.
            lastFireTime = nextFireTime = 0;
            audioDisabled = true;
        }
    }
    // Within a string nextFireTime keeps its even spacing and ignores frame jitter. With a
    // fireRate of 0.1, a pause limit of 0.2 and a last shot at 5.0, a call at 5.11 still schedules
    // the sound for 5.1; after more than 0.2 the schedule restarts at the current time.
    if (time > lastFireTime + firingPauseMinimumTime) nextFireTime = time;

    // The fire rate spaces the shots at every speed: at full speed the frame rate alone would,
    // and a 240 Hz screen would empty a magazine four times faster than a 60 Hz one.
    if (t < shootStartTime + fireRate) return;

    firePitch = engine().random().range(0.96f, 1.0f);
    if (meleeActive) {
        if (meleeSnd && firefx) firefx->PlayOneShot(meleeSnd, fireVol);
        silentShots = true;
    } else {
        // The schedule spaces sounds for normal speed, so at other time scales the sound is played
        // at once.
        if (timeScale != 1) {
            if (fireSnd && firefx) firefx->PlayOneShot(fireSnd, fireVol);
        } else {
            PlayerAltAutoFireSources(nextFireTime);
        }
        silentShots = initialSilentShots;
    }
    // Must come before the addition below, so that lastFireTime keeps this shot's own slot.
    lastFireTime = nextFireTime;
    nextFireTime += fireRate;

    if (oneByOne) {
        bulletsReloaded = 0;
        // Puts the reload stamps before time zero. With a reloadTime of 2, the interrupt test
        // above becomes t > -14 and no longer holds a shot back.
        reloadStartTime = reloadEndTime = reloadLastStartTime = -16;
    }

    // A previous shot sequence still waiting, such as a swing in its delay, is dropped in favour
    // of the new one.
    stopSequence("FireOneShot");
    startSequence("FireOneShot", FireOneShot());
    stopSequence("Reload");
    setReloading(false);
    if (otherfx) otherfx->clip.reset();

    if (meleeSwingDelay == 0 && !meleeActive) {
        // Counted before MuzzFlash starts, which compares it with barrelSmokeShots; SprayDirection
        // widens the spread from the same count.
        bulletsJustFired += 1;
        startSequence("MuzzFlash", MuzzFlash());
        if (spawnShell) startSequence("SpawnShell", SpawnShell());
    }
    if (!(movement && movement->holdingObject)) {
        // The fire-rate check measures from this stamp: after a shot at 5.0 with a fireRate of
        // 0.1, the next may pass from 5.1.
        shootStartTime = t;
        shooting = true;
        doReleaseFire = false;
    }
}

// Successive shots alternate between two sources, so scheduling one shot does not cut off the tail
// of the one before.
void WeaponBehavior::PlayerAltAutoFireSources(double playTime) {
    if (firefx) firefx->clip = fireSnd;
    if (autoFireAsource2) autoFireAsource2->clip = fireSnd;
    AudioSource* s = curAutofireAsource ? autoFireAsource1.get() : autoFireAsource2.get();
    if (s) {
        s->volume = fireVol;
        if (s->clip) s->PlayScheduled(playTime);
    }
    // Flips even when the chosen source is missing or has no clip, so the next shot tries the
    // other one.
    curAutofireAsource = !curAutofireAsource;
}

// ---- the shot ------------------------------------------------------------------------------

Sequence WeaponBehavior::FireOneShot() {
    // Covers both a melee weapon, marked by a nonzero swing delay, and an offhand strike made
    // while holding a gun.
    const bool melee = meleeSwingDelay != 0 || meleeActive;
    if (meleeActive && movement && movement->sprinting) {
        log::info("Return From Sprint Active , Not Firing");
        // An offhand strike while sprinting is held back by 0.15 seconds and then carries on with
        // its swing and its hit.
        co_await waitSeconds(0.15f);
    }
    // HitObject counts flesh hits in this to limit their effects, so the count starts afresh with
    // each shot.
    hitCount = 0;

    if (melee) {
        const bool backstab = player && player->backstabPossible;
        // A melee weapon alternates left and right through swingSide, but a possible backstab goes
        // to the right swing. An offhand strike takes the left camera move and leaves swingSide
        // alone.
        if ((!swingSide && !backstab) || meleeActive) {
            if (CameraAnimatorComponent) {
                CameraAnimatorComponent->speed = 1.6f;
                CameraAnimatorComponent->SetTrigger("CamMeleeSwingLeft");
            }
            if (meleeActive) {
                trigger(WeaponAnimatorComponent, "Melee");
                trigger(PlayerModelAnim, "OffhandMelee");
            } else {
                trigger(WeaponAnimatorComponent, "MeleeSwingLeft");
                trigger(PlayerModelAnim, "SwingLeft");
                swingSide = true;
            }
        } else {
            if (CameraAnimatorComponent) {
                CameraAnimatorComponent->speed = 1.7f;
                CameraAnimatorComponent->SetTrigger("CamMeleeSwingRight");
            }
            trigger(WeaponAnimatorComponent, "MeleeSwingRight");
            trigger(PlayerModelAnim, "SwingRight");
            swingSide = false;
        }
        // The casts come after this wait, so the blow lands partway through the animation and not
        // at the key press.
        co_await waitSeconds(meleeActive ? offhandMeleeDelay : thirdPerson() ? tpMeleeSwingDelay : meleeSwingDelay);
    } else {
        if (doReload) bulletsLeft -= 1;
        else ammo -= 1;
        if (burstFire) burstShotsFired += 1;
        trigger(PlayerModelAnim, "Fire");
        if (tpUseShotgunAnims && tpShotgunAnim && tpShotgunAnim->isActiveAndEnabled()) tpShotgunAnim->SetTrigger("Pump");
        if (tpPistolAnim && tpPistolAnim->isActiveAndEnabled()) tpPistolAnim->SetTrigger("Fire");
    }

    PhysicsWorld& world = *physics();
    const bool tp = thirdPerson();
    // Read after the swing delay, so a strike goes where the view points at the moment of the
    // blow; the pellets of one shot then share this aim.
    const Vec3 camPos = cameraPosition();
    const Vec3 camFwd = cameraForward();
    const bool dz = look && look->dzAiming;

    // A negative projectileCount counts as zero: the round is spent but nothing leaves the gun.
    for (int pellet = 0; pellet < std::max(projectileCount, 0); ++pellet) {
        direction = SprayDirection();

        const Vec3 chestPoint = chest();
        // The aim ray starts as far ahead of the camera as the chest is away from it, so with the
        // camera 3 units back it skips the first 3 units and whatever stands there. On a miss the
        // aim point lies along the same direction at a factor of 20.
        const Vec3 aimStart = camPos + camFwd * glm::distance(camPos, chestPoint);
        Vec3 aimed = camPos + (camFwd + direction) * 20.0f;
        if (auto h = world.raycast(aimStart, camFwd + direction, range, bulletMask)) aimed = h->point;
        const Vec3 toAim = aimed - chestPoint;
        // Normalizing a zero vector would give invalid numbers, so the camera's forward direction
        // stands in when the aim point is the chest itself.
        lookDirection = glm::length(toAim) > 0 ? glm::normalize(toAim) : camFwd;

        if (melee) {
            rangeAmt = meleeActive ? offhandMeleeRange : range;
            const float heightFactor = movement ? movement->heightFactor : 1;
            const float radius = 0.3f * (capsule ? capsule->radius : 0.4f);
            if (tp) {
                const float zoomDist = cameraController ? cameraController->zoomDistance : 0;
                // The cast starts at the camera, so its distance behind the player is added to the
                // reach. With rangeAmt 2, zoomDistance 3 and heightFactor 1 the sphere travels 6
                // units and the fallback ray 5.
                auto h = world.sphereCast(camPos, radius, camFwd, rangeAmt + zoomDist + rangeAmt * heightFactor * 0.5f,
                                          bulletMask);
                if (!h) h = world.raycast(camPos, camFwd, rangeAmt + zoomDist, bulletMask);
                if (h) HitObject(*h, camFwd, false);
            } else {
                const Vec3 swing = weaponLookDirection + direction;
                // Without the camera distance, the same rangeAmt of 2 and heightFactor of 1 give 3
                // units for the sphere and 2 for the ray.
                auto h = world.sphereCast(camPos, radius, swing, rangeAmt + rangeAmt * heightFactor * 0.5f, bulletMask);
                if (!h) h = world.raycast(camPos, swing, rangeAmt, bulletMask);
                if (h) HitObject(*h, direction, false);
            }
            break;  // a swing hits once
        }

        // Index 0 means no projectile object: the hit is resolved at once by raycast.
        if (projectilePoolIndex == 0) {
            std::optional<RaycastHit> resolved;
            Vec3 resolvedDir = direction;
            if (tp) {
                // The chest ray finds obstacles right in front of the player, and a hit nearer
                // than 1.5 is kept. A farther one is cast again from the camera, moved forward by
                // 0.9 of its distance to the player, so the shot lands where the view aims. If the
                // chest ray meets nothing, there is no hit.
                if (auto h = world.raycast(chestPoint, lookDirection, range, bulletMask)) {
                    if (h->distance < 1.5f) {
                        resolved = h;
                        resolvedDir = lookDirection;
                    } else {
                        const float back = playerObj ? glm::distance(playerObj->transform().position(), camPos) : 0;
                        resolvedDir = camFwd + direction;
                        resolved = world.raycast(camPos + camFwd * 0.9f * back, resolvedDir, range, bulletMask);
                    }
                }
            } else {
                // SprayDirection already points along the weapon's forward axis, so its result is
                // enough for the cast; deadzone aiming adds weaponLookDirection to it.
                const Vec3 castDir = dz ? weaponLookDirection + direction : direction;
                resolved = world.raycast(camPos, castDir, range, bulletMask);
                resolvedDir = weaponLookDirection + direction;
            }
            if (resolved) {
                HitObject(*resolved, resolvedDir, false);
                if (resolved->tag == "Water") {
                    // The shot goes on under the surface; what it meets there shows no effects.
                    if (auto below = world.raycast(resolved->point, direction, range, liquidMask))
                        HitObject(*below, resolvedDir, true);
                }
            }
            // Outside the hit test, so a pellet that meets nothing still starts a tracer.
            if (useTracers) startSequence("EmitTracers", EmitTracers(direction));
            continue;
        }

        // A pooled projectile.
        const float back = playerObj ? glm::distance(playerObj->transform().position(), camPos) : 0;
        const Vec3 spawn = camPos + BulletSpawnOffset + camFwd * (tp ? 0.9f * back : dz ? 0.5f : projSpawnForward);
        ObjectPool* pool = weaponPool();
        Quat spawnRot = mainCamTransform ? mainCamTransform->transform().rotation() : transform().rotation();
        Vec3 launch = tp ? camFwd : direction;
        // Third person leaves this null, so the followed-bullet steps below apply to first-person
        // shots alone.
        PlayActionCam* action = tp ? nullptr : PlayActionCam::Instance();
        const bool followed = action && action->FirstBullet;
        if (followed && killCameraAimSet && glm::distance(killCameraAim, spawn) > 1e-3f) {
            // The followed bullet flies to the point of the freezing hit: the view may have been
            // kicked or turned since, and the frozen target has not moved.
            const Vec3 toAim = glm::normalize(killCameraAim - spawn);
            // Keeps the length of the spray vector, because the impulse below multiplies it and
            // would otherwise change strength. The small floor keeps the launch from becoming
            // zero.
            launch = toAim * std::max(glm::length(direction), 1e-3f);
            spawnRot = lookRotation(toAim, mainCamTransform ? mainCamTransform->transform().up() : Vec3(0, 1, 0));
        }
        SceneObject* p = pool ? pool->Spawn(projectilePoolIndex, spawn, spawnRot) : nullptr;
        projectile = p;
        if (!p) {
            log::warn("{}: the object pool has no projectile {}", describe(), projectilePoolIndex);
            continue;
        }
        // Runs only after a successful spawn, so an empty pool leaves FirstBullet set for a later
        // try. Flasher looks for CamBullet to learn whether a bullet got out.
        if (followed) {
            CamBullet = p;
            action->FirstBullet = false;
            if (FreezeScene* freeze = FreezeScene::Instance()) {
                freeze->Projectile = p;
                freeze->CalculateDistance = true;
                freeze->DisableUIForActionCam();
            }
        }
        // The projectile appears close to the player and would otherwise collide with the
        // shooter's own capsule.
        if (capsule)
            for (Volume* v : p->getComponentsInChildren<Volume>(true)) world.ignoreCollision(*v, *capsule);
        if (ArrowBody* arrow = p->getComponent<ArrowBody>()) {
            arrow->shooter = playerObj.get();
            // The draw scales the bonus: a damageAddAmt of 40 at half draw adds 20. These fields
            // are filled before InitializeArrow runs.
            arrow->damageBonus = arrow->damageAddAmt * fireHoldMult;
            arrow->speedFactor = fireHoldMult;
            arrow->poolIndex = projectilePoolIndex;
            const Camera* cam = mainCamTransform ? mainCamTransform->getComponent<Camera>() : nullptr;
            // The 0.2 applies in third person or with a near clip plane under 0.1, and deadzone
            // aiming cancels it in both cases.
            arrow->visibleDelay = ((cam && cam->nearClip < 0.1f) || tp) && !dz ? 0.2f : 0.0f;
            arrow->InitializeArrow();
        }
        projBody = p->getComponent<Body>();
        if (projBody) {
            // A pooled body may keep the motion of its last flight, which would add to the launch
            // impulse.
            projBody->setVelocity(Vec3(0));
            projBody->setAngularVelocity(Vec3(0));
            // With projectileForce 30, minimumProjForce 5 and a half draw the force is 20; an
            // undrawn shot still gets the minimum of 5.
            projectileForceAmt = pullProjectileForce ? projectileForce * fireHoldMult + minimumProjForce : projectileForce;
            projBody->addForce(launch * projectileForceAmt, ForceMode::Impulse);
            // Either value being positive is enough to enter; the other may be zero and then draws
            // a zero torque.
            if (projRotUp > 0 || projRotSide > 0) {
                projBody->maxAngularVelocity = 10;
                Random& r = engine().random();
                projBody->addRelativeTorque(Vec3(0, 1, 0) * r.range(projRotSide, 1.5f * projRotSide));
                projBody->addRelativeTorque(Vec3(1, 0, 0) * r.range(projRotUp, 1.5f * projRotUp));
            }
        }
        // Holding the throw burns down the fuse: with fuseTime 4 and a multiplier of 0.75 it is
        // 1.2 seconds, and a full hold leaves 0.2.
        if (GrenadeBody* g = p->getComponent<GrenadeBody>()) g->fuse = fuseTime * (1 - fireHoldMult) + 0.2f;
        // Cleared after the arrow, force and fuse lines above have read the multiplier.
        fireHoldTimer = fireHoldMult = 0;
    }

    // The kick throws the view after the pellets have left along the aim the player held: kicked
    // first, a shot would land above the resting crosshair by the kick's lift.
    if (!melee && useWeaponKick) WeaponKick();
}

// Builds a vector one unit forward with random sideways and vertical offsets, then turns it into
// the camera's frame in third person or the weapon's own frame otherwise. The result is not
// normalized, so it is slightly longer than 1 when there is an offset.
Vec3 WeaponBehavior::SprayDirection() {
    const bool selectableSemi = fireModeSelectable && semiAuto;
    float base;
    // For a shotSpread of 3 the base is 1 when zoomed and 3 otherwise, or 0.6 and 1.5 with a
    // selectable weapon set to semi-automatic. Weapons with a swing delay get no zoom benefit.
    if (zoomed() && meleeSwingDelay == 0) base = selectableSemi ? shotSpread / 5 : shotSpread / 3;
    else base = selectableSemi ? shotSpread * 0.5f : shotSpread;
    shotSpreadAmt = base * (movement && movement->crouched ? 0.75f : 1.0f);

    float m = 1;
    if (useRecoilIncrease) {
        // Long strings widen the spread. With shotsBeforeRecoil 4 and aimDirRecoilIncrease 2, the
        // seventh shot gives 4 to the power 1.2, about 5.28, halved to 2.64; up to the fourth shot
        // the factor stays 1.2.
        m = bulletsJustFired > shotsBeforeRecoil
                ? std::pow(static_cast<float>(bulletsJustFired + 1 - shotsBeforeRecoil), 1.2f) / aimDirRecoilIncrease
                : 1.2f;
    }
    Random& r = engine().random();
    const float r1 = r.value(), r2 = r.value();
    // Maps a draw between 0 and 1 to between plus and minus the spread: 0.25 gives half the spread
    // to the positive side, 0.5 gives none. The axes are independent, so the pattern is a square.
    const Vec3 local(m * shotSpreadAmt * (1 - 2 * r1), m * shotSpreadAmt * (1 - 2 * r2), 1);
    const Transform& frame = thirdPerson() && mainCamTransform ? mainCamTransform->transform() : transform();
    return frame.transformDirection(local);
}

// ---- a hit ---------------------------------------------------------------------------------

void WeaponBehavior::HitObject(const RaycastHit& hit, Vec3 directionArg, bool isSecondCast) {
    SceneObject* target = hit.object.get();
    if (!target) return;
    auto notice = [&] {
        if (player) player->showHitNotice();
    };

    // The push depends on the physics step: at 0.02 seconds the divisor is 2, so a force of 10
    // pushes with 5 times the direction vector. Kinematic bodies and those without gravity are
    // left alone.
    if (Body* b = hit.body.get(); b && b->useGravity && !b->isKinematic)
        b->addForceAtPosition(static_cast<float>(force) * directionArg / (engine().fixedDelta() * 100), hit.point,
                              ForceMode::Force);

    damageAmt = meleeActive ? offhandMeleeDamage : static_cast<float>(damage);

    // Handled apart from the layers, so the same target can also take damage in the switch below.
    if (CustomDamageSystem* c = target->getComponent<CustomDamageSystem>()) {
        c->ApplyDamage(damageAmt);
        notice();
    }

    CharacterHit charHit;
    charHit.damage = damageAmt;
    charHit.direction = directionArg;
    charHit.attackerPosition = cameraPosition();
    charHit.attacker = &object();
    charHit.fromPlayer = true;

    switch (hit.layer) {
    case 13: {
        if (CharacterDamage* cd = target->getComponent<CharacterDamage>()) {
            EnemyBrain* brain = target->getComponentInParent<EnemyBrain>();
            if (brain && brain->enabled()) {
                cd->ApplyDamage(charHit);
                notice();
            }
        }
        // Checked independently of CharacterDamage: a target carrying both components takes damage
        // through both, provided the enemy brain found for each is enabled.
        if (LocationDamage* ld = target->getComponent<LocationDamage>()) {
            EnemyBrain* brain = ld->enemyBrain();
            if (brain && brain->enabled()) {
                ld->ApplyDamage(charHit);
                notice();
            }
        }
        break;
    }
    case 1:
        if (BreakableProp* b = target->getComponent<BreakableProp>()) {
            b->ApplyDamage(damageAmt);
            notice();
        }
        break;
    case 0: {
        // Stands outside the chain below, so a falling prop that is also breakable takes both.
        // Within the chain the first matching component wins.
        if (FallingProp* f = target->getComponent<FallingProp>()) {
            f->ApplyDamage(damageAmt);
            notice();
        }
        if (BreakableProp* b = target->getComponent<BreakableProp>()) {
            b->ApplyDamage(damageAmt);
            notice();
        } else if (ExplosiveProp* e = target->getComponent<ExplosiveProp>()) {
            e->ApplyDamage(damageAmt);
            notice();
        } else if (MineProp* mine = target->getComponent<MineProp>()) {
            mine->ApplyDamage(damageAmt);
            notice();
        } else if (EnemyHitBox* box = target->getComponent<EnemyHitBox>()) {
            // Recorded before the branch, so it is already set when killCameraHit calls Freeze.
            if (FreezeScene* freeze = FreezeScene::Instance()) freeze->DummyObject = target;
            PlayActionCam* action = PlayActionCam::Instance();
            if (action && action->ActionCam) {
                killCameraHit(*target, hit.point);
            } else {
                box->Damage(damageAmt);
            }
            notice();
        }
        break;
    }
    default:
        break;
    }

    if (isSecondCast || !impactEffects) return;
    const bool melee = meleeSwingDelay != 0 || meleeActive;
    if (hit.tag == "Flesh") {
        hitCount += 1;
        // Limits blood effects to three per shot: if eight pellets hit flesh, five add no impact,
        // though their damage still counts. The point is moved 0.2 back towards the camera.
        if (hitCount <= 3)
            impactEffects->spawnImpact(hit.volume.get(), hit.point - cameraForward() * 0.2f, hit.normal, melee, false);
    } else {
        impactEffects->spawnImpact(hit.volume.get(), hit.point, hit.normal, melee, false);
        // A trigger volume still gets the impact effect but no bullet mark.
        if (!(hit.volume && hit.volume->isTrigger)) impactEffects->spawnBulletMark(hit, melee);
    }
}

// The armed kill camera turns this weapon into the kill-camera bullet's launcher for the rest of
// the run; the hit itself does no damage.
void WeaponBehavior::killCameraHit(SceneObject&, Vec3 point) {
    // Stored before Fire is called below, because the followed bullet takes its direction from
    // this point.
    killCameraAim = point;
    killCameraAimSet = true;
    if (player) player->setBulletTime(true);
    // Being nonzero, the index also moves FireOneShot from raycasts to pooled projectiles.
    projectilePoolIndex = kKillCameraBulletPool;
    for (WeaponBehavior* w : engine().findAll<WeaponBehavior>()) {
        if (w->isActiveAndEnabled()) {
            w->fireRate = kKillCameraFireRate;
            break;
        }
    }
    if (FreezeScene* freeze = FreezeScene::Instance()) freeze->Freeze();
    // This goes through the usual gate and may be refused, for instance by the fire rate;
    // Flasher's later calls give the bullet further chances.
    Fire();
    startSequence(Flasher());
}

// Waits in real seconds, so slowed game time does not stretch the schedule. The tries come at
// about 0.3, 0.63 and 0.98 seconds, and the check for a bullet at about 1.58.
Sequence WeaponBehavior::Flasher() {
    co_await waitRealSeconds(0.3f);
    Fire();
    co_await waitRealSeconds(0.33f);
    Fire();
    co_await waitRealSeconds(0.35f);
    Fire();
    co_await waitRealSeconds(0.6f);

    FreezeScene* freeze = FreezeScene::Instance();
    // With a bullet in flight its own camera is switched on and the sequence ends here, leaving
    // bullet time running.
    if (SceneObject* bullet = CamBullet.get()) {
        if (SceneObject* cam = bullet->findChild("Camera")) {
            cam->setActive(true);
            if (freeze) freeze->LerpCameraScript = cam->getComponent<LerpCam>();
        }
        co_return;
    }
    // No bullet came out: after one last try bullet time is ended and the target takes 500 damage
    // directly, so the frozen scene does not end without a blow.
    Fire();
    if (player) player->setBulletTime(false);
    if (freeze && freeze->TargetEnemy)
        if (EnemyHealth* h = freeze->TargetEnemy->getComponentInChildren<EnemyHealth>()) h->ApplyDamage(500);
    log::info("No Bullet is Shoot");
}

}  // namespace longshot
