/*
 * Runs the life of three thrown-out objects between leaving the weapon and going back through
 * returnToPool. Pooled objects are used again, so InitializeShell, InitializeArrow and the
 * grenade's onEnable each reset what the last use left behind. A shell does its work in one timed
 * sequence and a grenade counts its fuse in update. An arrow has two ways to find a hit, a ray in
 * fixedUpdate and a physics contact, which both end in strike, and flying_ lets just one of them
 * through per flight.
 */
#include "platform/shooter/projectiles.h"

#include <algorithm>

#include "platform/audio/audio_source.h"
#include "platform/physics/body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/damage_receivers.h"
#include "platform/shooter/impact_effects.h"
#include "platform/shooter/object_pool.h"

namespace longshot {

namespace {


// Sound is optional here: without a clip or an AudioSource on the object, nothing happens.
void playOnce(SceneObject& o, const AssetRef<AudioClip>& clip) {
    if (!clip) return;
    if (auto* a = o.getComponent<AudioSource>()) a->PlayOneShot(clip);
}

}  // namespace

void returnToPool(SceneObject& object) {
    if (auto* p = object.getComponent<PooledObject>())
        p->ReturnToPool();
    else
        object.setActive(false);
}

// ---- shells ----------------------------------------------------------------------------------

void ShellBody::InitializeShell() {
    // Clears the once-only landing sound for this use and stops a "Flight" still waiting from an
    // earlier one. Left running, that older wait would return the reused shell to the pool too
    // early.
    landed_ = false;
    stopSequence("Flight");
    startSequence("Flight", flight());
}

// The push and the collision pairs are set up at once; the sequence then sleeps for lifetime and
// returns the object. Without a body the shell gets no push or tumble but still expires.
Sequence ShellBody::flight() {
    Body* b = body ? body.get() : object().getComponent<Body>();
    if (b) {
        // VelocityChange adds the player's velocity whatever the shell's mass, on top of the
        // velocity it already has.
        if (Body* pb = playerBody.get()) b->addForce(pb->velocity(), ForceMode::VelocityChange);
        auto& r = engine().random();
        b->addRelativeTorque(Vec3(r.range(-spin, spin), r.range(-spin, spin), r.range(-spin, spin)), ForceMode::Impulse);
    }
    if (SceneObject* p = player.get()) {
        auto& physics = PhysicsWorld::of(engine());
        // Collisions are switched off pair by pair, so 2 volumes on the shell and 3 on the player
        // make 6 calls.
        for (Volume* mine : object().getComponentsInChildren<Volume>())
            for (Volume* theirs : p->getComponentsInChildren<Volume>()) physics.ignoreCollision(*mine, *theirs);
    }
    co_await waitSeconds(lifetime);
    returnToPool(object());
}

void ShellBody::onContactStart(const Contact&) {
    // Later bounces in the same use stay silent until InitializeShell clears the flag.
    if (landed_) return;
    landed_ = true;
    playOnce(object(), dropSound);
}

// ---- arrows ----------------------------------------------------------------------------------

void ArrowBody::InitializeArrow() {
    // Drops a Show or Expire still pending from the arrow's last use, which could otherwise reveal
    // it early or return it to the pool in mid-flight.
    cancelInvoke();
    flying_ = true;
    stuck_ = false;
    stuckIn_.reset();
    // The arrow must already be placed and turned when this runs. The first ray in fixedUpdate
    // starts from this position, so an old one would sweep the whole way from there to the bow.
    // The forward direction serves a contact that comes before the first measured step.
    lastPosition_ = transform().position();
    lastDirection_ = transform().forward();
    launchTime_ = engine().clock().time();
    if (Body* b = object().getComponent<Body>()) {
        // Undoes the kinematic state that strike leaves on a body that got stuck.
        b->isKinematic = false;
        b->useGravity = true;
    }
    if (visibleDelay > 0) {
        showRenderers(false);
        invoke(&ArrowBody::Show, visibleDelay);
    } else {
        showRenderers(true);
    }
}

void ArrowBody::Show() { showRenderers(true); }

void ArrowBody::showRenderers(bool on) {
    for (Renderer* r : object().getComponentsInChildren<Renderer>(true)) r->setEnabled(on);
}

// Keeps the arrow from hitting its own parts or the one who shot it; with no shooter set, just the
// first test counts.
bool ArrowBody::ignored(const SceneObject* o) const {
    return o->isWithin(&object()) || (shooter && o->isWithin(shooter.get()));
}

// Each physics step looks back over the segment just travelled, from lastPosition_ to the present
// position. The first hit in the returned list that is not ignored is struck; with no such hit the
// arrow turns along its path and remembers where it is.
void ArrowBody::fixedUpdate() {
    if (!flying_) return;
    // With flightTime 6, an arrow launched at time 10 goes back at the first step after 16.
    if (engine().clock().time() - launchTime_ > flightTime) {
        flying_ = false;
        returnToPool(object());
        return;
    }
    Vec3 pos = transform().position();
    Vec3 step = pos - lastPosition_;
    float len = glm::length(step);
    // A step this short has no dependable direction, and dividing by a zero length would spoil the
    // ray and the rotation.
    if (len > 1e-4f) {
        Vec3 dir = step / len;
        for (auto& hit : PhysicsWorld::of(engine()).raycastAll(lastPosition_, dir, len, hitMask, QueryTriggers::Ignore)) {
            if (!hit.object || ignored(hit.object.get())) continue;
            strike(*hit.object, hit.volume.get(), hit.point, dir);
            return;
        }
        lastDirection_ = dir;
        // A look rotation needs an up vector that is not parallel to the direction. For a shot
        // straight up, dir.y is 1, above 0.99, so the Z axis stands in for Y.
        transform().setRotation(lookRotation(dir, std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0)));
    }
    lastPosition_ = pos;
}

// Catches what the ray did not report first. Trigger volumes are passed over here just as the ray
// ignores them, and the arrow's own position stands in when the contact carries no points.
void ArrowBody::onContactStart(const Contact& contact) {
    if (!flying_ || !contact.object || ignored(contact.object.get())) return;
    if (contact.volume && contact.volume->isTrigger) return;
    Vec3 point = contact.points.empty() ? transform().position() : contact.points.front().point;
    // Uses the direction of the last measured step, since the collision may already have changed
    // the body's velocity.
    strike(*contact.object, contact.volume.get(), point, lastDirection_);
}

void ArrowBody::strike(SceneObject& target, Volume* volume, const Vec3& point, const Vec3& direction) {
    // Cleared before damage is dealt, so a contact or physics step that follows finds the arrow no
    // longer flying and cannot strike twice.
    flying_ = false;
    stuck_ = true;
    stuckIn_ = &target;

    CharacterHit hit;
    // The bonus is added as given: damage 50 with a damageBonus of 15 deals 65.
    hit.damage = damage + damageBonus;
    hit.direction = direction;
    hit.attackerPosition = shooter ? shooter->transform().position() : lastPosition_;
    hit.attacker = shooter;
    hit.fromPlayer = fromPlayer;
    std::vector<const void*> done;  // one arrow hurts each pool of hit points once
    for (Damageable* d : target.getComponents<Damageable>()) {
        // Components with the same damageKey share hit points. If three are found and two share a
        // key, takeHit runs twice, and the first of the sharing pair takes the hit.
        if (std::find(done.begin(), done.end(), d->damageKey()) != done.end()) continue;
        done.push_back(d->damageKey());
        d->takeHit(hit);
    }
    ImpactEffects::of(engine()).spawnImpact(volume, point, -direction);

    if (Body* b = object().getComponent<Body>()) {
        b->setVelocity(Vec3(0));
        b->setAngularVelocity(Vec3(0));
        b->isKinematic = true;
    }
    // The target may have died and gone inactive; an arrow does not stick in what is not there.
    if (target.activeInHierarchy()) object().setParent(&target, true);
    // Set after the parenting, so this world position is the one that stays. With penetration
    // 0.15, a hit at x = 10 while flying along +X leaves the arrow's origin at x = 10.15.
    transform().setPosition(point + direction * penetration);
    transform().setRotation(lookRotation(direction, std::abs(direction.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0)));
    invoke(&ArrowBody::Expire, stuckTime);
}

void ArrowBody::Expire() {
    stuck_ = false;
    stuckIn_.reset();
    returnToPool(object());
}

// ---- grenades --------------------------------------------------------------------------------

void GrenadeBody::onEnable() {
    // Runs on each activation, so a grenade taken from the pool again starts with a full fuse and
    // can explode once more.
    elapsed_ = 0;
    exploded_ = false;
}

void GrenadeBody::update() {
    if (exploded_) return;
    elapsed_ += engine().clock().deltaTime();
    // The fuse is compared afresh each frame, so shortening it takes effect at the next update:
    // with 1.2 seconds elapsed, a fuse cut from 3 to 1 goes off then.
    if (elapsed_ >= fuse) Explode();
}

void GrenadeBody::Explode() {
    if (exploded_) return;
    // Set before the blast, so a call to Explode that comes back while explodeAt is running
    // returns at once.
    exploded_ = true;
    explodeAt(object(), blastRadius, blastDamage, blastForce, blastMask, fromPlayer);
    returnToPool(object());
}

void GrenadeBody::onContactStart(const Contact&) { playOnce(object(), bounceSound); }

LONGSHOT_REGISTER(ShellBody) {
    registerComponent<ShellBody, Behaviour>("ShellBody")
        .field("lifetime", &ShellBody::lifetime)
        .field("spin", &ShellBody::spin)
        .field("dropSound", &ShellBody::dropSound)
        .field("poolIndex", &ShellBody::poolIndex)
        .op("InitializeShell", &ShellBody::InitializeShell);
}

// damageBonus, speedFactor, visibleDelay and shooter are not registered as fields; they are set
// from code before InitializeArrow.
LONGSHOT_REGISTER(ArrowBody) {
    registerComponent<ArrowBody, Behaviour>("ArrowBody")
        .field("damage", &ArrowBody::damage)
        .field("damageAddAmt", &ArrowBody::damageAddAmt)
        .field("flightTime", &ArrowBody::flightTime)
        .field("stuckTime", &ArrowBody::stuckTime)
        .field("penetration", &ArrowBody::penetration)
        .field("hitMask", &ArrowBody::hitMask)
        .field("fromPlayer", &ArrowBody::fromPlayer)
        .field("poolIndex", &ArrowBody::poolIndex)
        .op("InitializeArrow", &ArrowBody::InitializeArrow)
        .op("Show", &ArrowBody::Show)
        .op("Expire", &ArrowBody::Expire);
}

LONGSHOT_REGISTER(GrenadeBody) {
    registerComponent<GrenadeBody, Behaviour>("GrenadeBody")
        .field("fuse", &GrenadeBody::fuse)
        .field("blastRadius", &GrenadeBody::blastRadius)
        .field("blastDamage", &GrenadeBody::blastDamage)
        .field("blastForce", &GrenadeBody::blastForce)
        .field("blastMask", &GrenadeBody::blastMask)
        .field("fromPlayer", &GrenadeBody::fromPlayer)
        .field("poolIndex", &GrenadeBody::poolIndex)
        .field("bounceSound", &GrenadeBody::bounceSound)
        .op("Explode", &GrenadeBody::Explode);
}

}  // namespace longshot
