// What a gun shot shows and sounds like to enemies: the muzzle flash with its light and smoke,
// barrel smoke after a string of fire, a tracer per pellet and an ejected shell.
#include <cmath>

#include "platform/enemy/noise_emitter.h"
#include "platform/physics/body.h"
#include "platform/render/light.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/impact_effects.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/projectiles.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {
// The effects run as coroutines beside the shot. Fire starts MuzzFlash and SpawnShell, FireOneShot
// starts EmitTracers for hitscan pellets, and MuzzFlash starts BarrelSmoke, with barrelSmokeActive
// keeping a second run from starting. In third person they first wait frame by frame for
// muzzActive, and all but BarrelSmoke also stop waiting once a reload begins. First-person smoke
// and tracers are placed by camera offsets, third-person ones by an object in the scene. Burst
// turns an emitter's rate into a one-time count, so a rate of 12.4 emits 12 particles.
void burst(ParticleEmitter& e) { e.Emit(static_cast<int>(std::lround(e.emissionRate))); }
}  // namespace


Sequence WeaponBehavior::MuzzFlash() {
    if (!muzzleFlash) co_return;
    // The noise goes out before the third-person wait, so enemies hear the shot even while the
    // flash is still held back.
    if (NoiseEmitter* n = GunShotSound.get()) n->MakeNoiseAt(muzzleFlash->transform().position());
    while (!muzzActive && thirdPerson() && !reloading()) co_await nextFrame();

    // Read after the wait, because the view may have changed meanwhile; the rest of the flash then
    // sticks to one view.
    const bool tp = thirdPerson();
    if (!underwater()) {
        if (!tp && muzzleLightObj && muzzleLightComponent) {
            muzzleLightComponent->setEnabled(true);
            muzzleLightComponent->intensity = 8;
        }
        if (useMuzzleSmoke && muzzleSmokeParticles) {
            muzzleSmokeColor.a = muzzleSmokeAlpha;
            if (muzzleSmokeComponent)
                if (Material* m = muzzleSmokeComponent->material()) m->setColor("_TintColor", muzzleSmokeColor);
            Transform& s = muzzleSmokeParticles->object().transform();
            if (tp && thirdPersonSmokePos) s.setPosition(thirdPersonSmokePos->transform().position());
            else s.setPosition(cameraPoint(muzzleSmokeOffset, zoomed(), zoomed()));
            burst(*muzzleSmokeParticles);
        }
    }

    // Fire has already counted this shot, so with barrelSmokeShots at 3 the third shot of a string
    // starts the smoke. The flag goes up before the sequence starts, so the next shot cannot start
    // another.
    if (barrelSmokeParticles && bulletsJustFired >= barrelSmokeShots && !barrelSmokeActive) {
        barrelSmokeActive = true;
        startSequence(BarrelSmoke());
    }

    Color c{1, 1, 1, 1};
    if (underwater() && weaponHolder) {
        c.r = weaponHolder->underwaterColor.r;
        c.g = weaponHolder->underwaterColor.g;
        c.b = weaponHolder->underwaterColor.b;
    }
    c.a = engine().random().range(0.4f, 0.5f);
    muzzleFlashColor = c;
    if (Renderer* r = muzzleRendererComponent.get()) {
        if (Material* m = r->material()) m->setColor("_TintColor", muzzleFlashColor);
        r->setEnabled(true);
    }

    const float spin = engine().random().value() * 360.0f;
    // In third person the spin is added to the renderer's current rotation; in first person it
    // replaces the flash's local angles.
    if (tp) {
        if (Renderer* r = muzzleRendererComponent.get()) r->transform().rotate(Vec3(0, 0, spin));
    } else {
        muzzleFlash->transform().setLocalEulerAngles(Vec3(0, 0, spin));
    }
}

Sequence WeaponBehavior::BarrelSmoke() {
    while (!muzzActive && thirdPerson()) co_await nextFrame();
    // Taken before the delay, so barrelSmokeDuration includes it: a duration of 2 leaves about
    // 1.55 seconds of smoke, and one of 0.45 or less leaves none.
    const float started = now();
    co_await waitSeconds(0.45f);
    for (;;) {
        const bool striking = meleeActive && now() < lastMeleeTime + meleeAttackTime;
        const bool sprints = movement && movement->sprinting;
        const bool offhand = weaponHolder && weaponHolder->offhandThrowActive;
        if (now() >= started + barrelSmokeDuration || striking || sprints || offhand) break;
        // Continued fire pauses the smoke without ending it. After a shot at 10.0 with the trigger
        // held, nothing is emitted until just past 10.1, unless another shot renews
        // shootStartTime.
        const bool firing = fireHeld() && now() - shootStartTime <= 0.1f && !reloading();
        if (!firing && barrelSmokeParticles) {
            Transform& s = barrelSmokeParticles->object().transform();
            if (thirdPerson() && thirdPersonSmokePos) {
                s.setPosition(thirdPersonSmokePos->transform().position());
            } else {
                const bool leaveOut = zoomed() && !(weaponPivot && weaponPivot->deadzoneZooming);
                s.setPosition(cameraPoint(barrelSmokeOffset, leaveOut, leaveOut));
            }
            if (engine().clock().timeScale > 0) burst(*barrelSmokeParticles);
        }
        co_await nextFrame();
    }
    // Reached from each break above; without it MuzzFlash would never start the smoke again.
    barrelSmokeActive = false;
}

// The direction is passed by value because the coroutine may sleep while FireOneShot moves on to
// another pellet and overwrites its own direction member.
Sequence WeaponBehavior::EmitTracers(Vec3 tracerDirection) {
    while (!muzzActive && thirdPerson() && !reloading()) co_await nextFrame();
    if (!impactEffects) co_return;
    Vec3 from, dir;
    float dist, swimDist;
    if (!thirdPerson()) {
        from = cameraPoint(tracerOffset, zoomed(), false);
        dir = weaponLookDirection + tracerDirection;
        dist = tracerDist;
        swimDist = tracerSwimDist;
    } else {
        from = thirdPersonSmokePos ? thirdPersonSmokePos->transform().position() : cameraPosition();
        dir = lookDirection + tracerDirection;
        dist = tracerDistTp;
        swimDist = 0;
    }
    tracerOrigin = from;
    impactEffects->spawnTracer(dir, from, dist, swimDist, true);
}

Sequence WeaponBehavior::SpawnShell() {
    while (!muzzActive && thirdPerson() && !reloading()) co_await nextFrame();
    if (shellEjectDelay > 0) co_await waitSeconds(shellEjectDelay);

    const bool tp = thirdPerson();
    // A missing third-person point does not fall back to the others: the null check below then
    // drops the shell. The zoom point is used when it is set and the weapon is zoomed without
    // deadzone zooming.
    if (tp) shellEjectPos = shellEjectPositionTP;
    else if (shellEjectPositionZoom && zoomed() && !(weaponPivot && weaponPivot->deadzoneZooming))
        shellEjectPos = shellEjectPositionZoom;
    else shellEjectPos = shellEjectPosition;
    SceneObject* at = shellEjectPos.get();
    ObjectPool* pool = weaponPool();
    if (!at || !pool) co_return;

    SceneObject* s = pool->Spawn(shellRBPoolIndex, at->transform().position(), at->transform().rotation());
    shell = s;
    if (!s) co_return;
    Vec3 scale = shellScale;
    // The x scale alone picks the factor for the whole vector: 4 shrinks to 2.6, while 2 grows to
    // 3. Starting from shellScale keeps a reused shell from growing with each spawn.
    if (tp) scale *= shellScale.x > 3 ? 0.65f : 1.5f;
    s->transform().setLocalScale(scale);

    ShellBody* body = s->getComponent<ShellBody>();
    Body* rb = s->getComponent<Body>();
    if (body) {
        // A pooled shell may still be running sequences from its last use; they end before the
        // fields are refilled.
        body->stopAllSequences();
        body->player = playerObj.get();
        body->aimDeadzone = look && look->dzAiming;
        body->playerBody = playerObj ? playerObj->getComponent<Body>() : nullptr;
        body->weapon = static_cast<Component*>(this);
        body->body = rb;
        body->weaponObject = &object();
        body->poolIndex = shellRBPoolIndex;
    }

    // Under the ejection point's parent, so it leaves from the gun's frame. The copy has just
    // come out of the pool active and fresh, so it moves across as it is: switching it off and
    // on again would take its body out of the world and put it back for nothing.
    SceneObject* parent = shellEjectPosition ? shellEjectPosition->parent() : nullptr;
    // The parent comes from shellEjectPosition even when the zoom or third-person point was chosen
    // above.
    s->setParent(parent, true);
    if (rb) {
        // Motion left from an earlier use would otherwise add to the new impulse.
        rb->setVelocity(Vec3(0));
        rb->setAngularVelocity(Vec3(0));
        rb->maxAngularVelocity = 1000;
    }

    Random& r = engine().random();
    // Drawn one after another, since the order of calls inside an argument list is not fixed in
    // C++.
    const float r1 = r.value(), r2 = r.value(), r3 = r.value();
    // The random parts vary the throw: sideways 0.7 to 1.1 of shellSide, upwards 0.6 to 1.1 of
    // shellUp and forward 0.4 to 0.6 of shellForward.
    shellEjectDirection = Vec3(shellSide * 0.7f + shellSide * 0.4f * r1, shellUp * 0.6f + shellUp * 0.5f * r2,
                               shellForward * 0.4f + shellForward * 0.2f * r3);
    if (rb) {
        Vec3 impulse;
        if (!tp) {
            impulse = transform().transformDirection(shellEjectDirection) * shellForce;
        } else {
            impulse = at->transform().transformDirection(shellEjectDirection) * shellForce;
            // A scale of exactly 3 gets the 1.5 enlargement above but not this stronger push.
            if (shellScale.x < 3) impulse *= 1.5f;
        }
        rb->addForce(impulse, ForceMode::Impulse);
    }
    // Comes last, when the shell's fields, parent and impulse are already in place.
    if (body) body->InitializeShell();
}

}  // namespace longshot
