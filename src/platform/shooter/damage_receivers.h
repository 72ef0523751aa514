#pragma once
// Damage receivers of the world: characters (people who are not the player) and props that break,
// blow up, go off when stepped near, or fall when shot. Blasts, arrows and grenades reach every
// receiver through `Damageable`, and so do the enemy library's hit boxes, which live above this
// library and implement the same interface.
#include <functional>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Body;
class Engine;

// One hit on a character, with where it came from.
struct CharacterHit {
    float damage = 0;
    Vec3 direction{0, 0, 1};       // the way the shot travelled
    Vec3 attackerPosition{0, 0, 0};
    Ref<SceneObject> attacker;     // the weapon or the thing that hit
    bool fromPlayer = false;
    bool explosion = false;
    bool bodyHit = false;          // the hit pushes the character's body
    float bodyForce = 0;           // impulse along `direction` when `bodyHit`
};

// Anything that fired or thrown objects and blasts can hurt.
class Damageable {
public:
    virtual ~Damageable() = default;
    virtual void takeHit(const CharacterHit& hit) = 0;
    // Receivers with the same key share one pool of hit points (an enemy's head and body boxes):
    // a blast hurts each key once.
    virtual const void* damageKey() const { return this; }
    // True for a keeper of hit points that a character receiver on the same object hands its
    // hits to (the enemy library's enemy health).
    virtual bool keepsCharacterHitPoints() const { return false; }
};

class CharacterDamage : public Behaviour, public Damageable {
public:
    float hitPoints = 100;
    EventList onDie;

    // The full hit, for weapons.
    void ApplyDamage(const CharacterHit& hit);
    // Event lists and simple callers: damage from nowhere in particular.
    void Damage(float damage);
    bool dead() const { return dead_; }

    // Hits go to a hit-point keeper on the same object when there is one; else, when set, to
    // `fn` (per instance; `key` names the shared pool for blasts); else to these hit points.
    void forwardTo(const void* key, std::function<void(const CharacterHit&)> fn);
    bool forwarding() const { return bool(forward_); }

    void takeHit(const CharacterHit& hit) override { ApplyDamage(hit); }
    const void* damageKey() const override;

private:
    Damageable* keeper() const;
    std::function<void(const CharacterHit&)> forward_;
    const void* forwardKey_ = nullptr;
    bool dead_ = false;
};

// Props: hit points and a death list; each kind adds what happens at death.
class PropDamage : public Behaviour, public Damageable {
public:
    float hitPoints = 50;
    EventList onDie;

    void ApplyDamage(float damage);
    bool dead() const { return dead_; }
    void takeHit(const CharacterHit& hit) override { ApplyDamage(hit.damage); }

protected:
    // After the death list; the prop's own ending.
    virtual void died() {}

private:
    bool dead_ = false;
};

// Swaps itself for its broken version.
class BreakableProp : public PropDamage {
public:
    Ref<SceneObject> brokenVersion;  // activated in the prop's place; may be null

protected:
    void died() override;
};

// Blows up: hurts and pushes everything within `blastRadius`, less with distance.
class ExplosiveProp : public PropDamage {
public:
    float blastRadius = 6;
    float blastDamage = 150;
    float blastForce = 12;
    LayerMask blastMask = kAllLayers;
    bool fromPlayer = true;  // shots by the player set these off
    // Seconds between the death and the blast; lets barrels go off one after another.
    float fuse = 0;

    void Explode();
    bool exploded() const { return exploded_; }

protected:
    void died() override;

private:
    bool exploded_ = false;
};

// An explosive that also goes off when something on `triggerMask` enters its trigger volume.
class MineProp : public ExplosiveProp {
public:
    LayerMask triggerMask = layerBit(kCharacterLayer);
    bool armed = true;

protected:
    void onTriggerEnter(Volume& other) override;
};

// Hangs until shot down: its body turns dynamic at death and falls.
class FallingProp : public PropDamage {
public:
    Ref<Body> body;  // null: the body on this object

protected:
    void died() override;
};

// One blast: every receiver within the radius takes damage falling linearly to 0 at the radius
// (each shared pool once, at its nearest volume) and every body is pushed away from the centre.
// `source` (may be null) is left out.
struct Blast {
    Vec3 centre{0, 0, 0};
    float radius = 5;
    float damage = 100;
    float force = 10;
    LayerMask mask = kAllLayers;
    bool fromPlayer = false;
    Ref<SceneObject> attacker;
};
void explode(Engine& engine, const Blast& blast, const SceneObject* source = nullptr);
// A blast centred on `source`, which is its attacker and is spared by it.
void explodeAt(SceneObject& source, float radius, float damage, float force, LayerMask mask, bool fromPlayer);

}  // namespace longshot
