/*
 * Takes hits for characters and props, and deals out blasts. A character's hit goes to a hit-point
 * keeper on the same object, else to a forwarding function, else to its own points; a prop counts
 * down its points, runs its death list and then its own ending. For an explosive that ending is a
 * blast, which gathers receivers and bodies first and hurts them afterwards through Damageable, so
 * one prop can set off the next. The dead and exploded flags are set before anything else runs,
 * which ends such chains.
 */
#include "platform/shooter/damage_receivers.h"

#include <algorithm>
#include <unordered_map>

#include "platform/physics/body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/impact_effects.h"

namespace longshot {

void CharacterDamage::forwardTo(const void* key, std::function<void(const CharacterHit&)> fn) {
    // Tested before the move below empties fn. An empty fn clears the key too, so the two are set
    // and dropped together.
    forwardKey_ = fn ? key : nullptr;
    forward_ = std::move(fn);
}

Damageable* CharacterDamage::keeper() const {
    for (Damageable* d : object().getComponents<Damageable>())
        if (d != this && d->keepsCharacterHitPoints()) return d;
    return nullptr;
}

// Follows the same order as ApplyDamage, so the key names the pool that the hit will really reach.
// If the two orders differed, a blast could hurt one pool twice or skip another.
const void* CharacterDamage::damageKey() const {
    if (Damageable* k = keeper()) return k->damageKey();
    return forwardKey_ ? forwardKey_ : this;
}

void CharacterDamage::ApplyDamage(const CharacterHit& hit) {
    // When a keeper or the forwarding function takes the hit, hitPoints, dead_ and onDie here stay
    // untouched.
    if (Damageable* k = keeper()) {
        k->takeHit(hit);
        return;
    }
    if (forward_) {
        forward_(hit);
        return;
    }
    // A body keeps reacting to shots after death (it is what the player sees move).
    if (hit.bodyHit && hit.bodyForce != 0) {
        if (Body* b = object().getComponent<Body>()) {
            // Normalizing a zero vector would give NaN, so a hit without a direction pushes along
            // +Z.
            Vec3 d = glm::length(hit.direction) > 0 ? glm::normalize(hit.direction) : Vec3(0, 0, 1);
            b->addForce(d * hit.bodyForce, ForceMode::Impulse);
        }
    }
    if (dead_ || hit.damage <= 0) return;
    hitPoints -= hit.damage;
    if (hitPoints <= 0) {
        // Set before the list runs, so a handler that deals more damage cannot start a second
        // death.
        dead_ = true;
        onDie.invoke();
    }
}

void CharacterDamage::Damage(float damage) {
    CharacterHit hit;
    hit.damage = damage;
    ApplyDamage(hit);
}

// A prop with 50 points hit twice for 30 goes to 20, then -10, and dies once; later hits return at
// the first line.
void PropDamage::ApplyDamage(float damage) {
    if (dead_ || damage <= 0) return;
    hitPoints -= damage;
    if (hitPoints > 0) return;
    dead_ = true;
    onDie.invoke();
    died();
}

void BreakableProp::died() {
    if (SceneObject* broken = brokenVersion.get()) {
        // Placed before it is activated, so it appears where the prop stood.
        broken->transform().setPosition(transform().position());
        broken->transform().setRotation(transform().rotation());
        broken->setActive(true);
    }
    object().setActive(false);
}

void ExplosiveProp::died() {
    // While the fuse burns the prop is dead but not exploded: more damage is ignored, yet a direct
    // Explode still sets it off early, and the delayed call then finds exploded_ set.
    if (fuse > 0)
        invoke(&ExplosiveProp::Explode, fuse);
    else
        Explode();
}

void ExplosiveProp::Explode() {
    if (exploded_) return;
    // Must come before the blast. With no fuses, A's blast can kill B, whose blast hits A and
    // calls this again while the first call is still running.
    exploded_ = true;
    explodeAt(object(), blastRadius, blastDamage, blastForce, blastMask, fromPlayer);
    object().setActive(false);
}

void MineProp::onTriggerEnter(Volume& other) {
    // Stepping on a mine goes straight to Explode, without the fuse or the death list.
    if (!armed || exploded() || !(triggerMask & layerBit(other.object().layer))) return;
    Explode();
}

void FallingProp::died() {
    Body* b = body.get() ? body.get() : object().getComponent<Body>();
    if (!b) return;
    b->isKinematic = false;
    b->useGravity = true;
    // A resting body may be asleep and would hang in the air until something touched it.
    b->wakeUp();
}

void explodeAt(SceneObject& source, float radius, float damage, float force, LayerMask mask, bool fromPlayer) {
    Blast b;
    b.centre = source.transform().position();
    b.radius = radius;
    b.damage = damage;
    b.force = force;
    b.mask = mask;
    b.fromPlayer = fromPlayer;
    b.attacker = &source;
    explode(*source.engine(), b, &source);
}

void explode(Engine& engine, const Blast& blast, const SceneObject* source) {
    ImpactEffects::of(engine).spawnEffect("Explosion", blast.centre, Vec3(0, 1, 0));

    // Climbs the parents, so volumes on the source's children are spared too. With a null source
    // nothing matches.
    auto inSource = [source](const SceneObject* o) {
        for (; o; o = o->parent())
            if (o == source) return true;
        return false;
    };
    auto& physics = PhysicsWorld::of(engine);
    std::vector<Volume*> volumes = physics.overlapSphere(blast.centre, blast.radius, blast.mask);

    // Nearest volume per shared pool of hit points, then each pool hurt once, in the order met.
    struct Victim {
        Damageable* receiver;
        Ref<SceneObject> object;
        float distance;
    };
    std::vector<Victim> victims;
    std::unordered_map<const void*, std::size_t> byKey;
    std::vector<Ref<Body>> bodies;
    for (Volume* v : volumes) {
        SceneObject& o = v->object();
        if (inSource(&o)) continue;
        float d = glm::distance(v->worldCenter(), blast.centre);
        for (Damageable* r : o.getComponents<Damageable>()) {
            // A new key gets the next index in victims. If a head box at 2 m is met first and a
            // body box with the same key at 1 m later, the body box replaces it in the same slot,
            // and the order stays.
            auto [it, fresh] = byKey.try_emplace(r->damageKey(), victims.size());
            if (fresh)
                victims.push_back({r, &o, d});
            else if (d < victims[it->second].distance)
                victims[it->second] = {r, &o, d};
        }
        if (Body* b = v->attachedBody(); b && std::find(bodies.begin(), bodies.end(), Ref<Body>(b)) == bodies.end())
            bodies.push_back(b);
    }

    for (auto& v : victims) {
        if (!v.object) continue;  // an earlier victim's death took it away
        CharacterHit hit;
        // With radius 6 and damage 150, a volume centred 1.5 m away takes 112.5. A large volume
        // can overlap the sphere with its centre outside; the clamp makes that 0, not negative.
        hit.damage = blast.damage * clamp01(1 - v.distance / blast.radius);
        Vec3 away = v.object->transform().position() - blast.centre;
        hit.direction = glm::length(away) > 1e-4f ? glm::normalize(away) : Vec3(0, 1, 0);
        hit.attackerPosition = blast.centre;
        hit.attacker = blast.attacker;
        hit.fromPlayer = blast.fromPlayer;
        hit.explosion = true;
        hit.bodyHit = true;
        hit.bodyForce = blast.force * clamp01(1 - v.distance / blast.radius);
        v.receiver->takeHit(hit);
    }
    // Runs after the hits, so a prop whose death has just made its body dynamic is pushed by the
    // same blast. Distance is measured to the body's position here, not to a volume's centre.
    for (auto& b : bodies) {
        if (!b || b->isKinematic) continue;
        Vec3 away = b->position() - blast.centre;
        float d = glm::length(away);
        Vec3 dir = d > 1e-4f ? away / d : Vec3(0, 1, 0);
        b->addForce(dir * blast.force * clamp01(1 - d / blast.radius), ForceMode::Impulse);
    }
}

LONGSHOT_REGISTER(CharacterDamage) {
    registerComponent<CharacterDamage, Behaviour>("CharacterDamage")
        .field("hitPoints", &CharacterDamage::hitPoints)
        .field("onDie", &CharacterDamage::onDie)
        .op("Damage", &CharacterDamage::Damage);
}

LONGSHOT_REGISTER(PropDamage) {
    registerComponent<PropDamage, Behaviour>("PropDamage")
        .field("hitPoints", &PropDamage::hitPoints)
        .field("onDie", &PropDamage::onDie)
        .op("ApplyDamage", &PropDamage::ApplyDamage);
    registerComponent<BreakableProp, PropDamage>("BreakableProp").field("brokenVersion", &BreakableProp::brokenVersion);
    registerComponent<ExplosiveProp, PropDamage>("ExplosiveProp")
        .field("blastRadius", &ExplosiveProp::blastRadius)
        .field("blastDamage", &ExplosiveProp::blastDamage)
        .field("blastForce", &ExplosiveProp::blastForce)
        .field("blastMask", &ExplosiveProp::blastMask)
        .field("fromPlayer", &ExplosiveProp::fromPlayer)
        .field("fuse", &ExplosiveProp::fuse)
        .op("Explode", &ExplosiveProp::Explode);
    registerComponent<MineProp, ExplosiveProp>("MineProp")
        .field("triggerMask", &MineProp::triggerMask)
        .field("armed", &MineProp::armed);
    registerComponent<FallingProp, PropDamage>("FallingProp").field("body", &FallingProp::body);
}

}  // namespace longshot
