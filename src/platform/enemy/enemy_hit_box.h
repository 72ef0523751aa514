#pragma once
// A part of an enemy that shots can hit. It passes the damage, times its multiplier, to the
// enemy's health; a head box also reports the head hit and gives the player a moment of bullet
// time. With a bone named, the box rides on that node of the enemy's model, so that it stays on
// the body while the character walks, crouches or falls.
#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/shooter/damage_receivers.h"

namespace longshot {

class EnemyHealth;

class EnemyHitBox : public Behaviour, public Damageable {
public:
    float damageMultiplier = 1;
    bool isHead = false;
    Ref<EnemyHealth> health;  // null: the enemy health on this object or a parent
    // A node of the enemy's model ("HeadCentre", "Chest"); "" keeps the box where it was placed.
    std::string bone;
    Vec3 boneOffset{0, 0, 0};  // where the box's object sits in the bone's own axes

    // A hit from the player's weapon.
    void Damage(float damage);
    // True when it hurt.
    bool applyDamage(const CharacterHit& hit);
    EnemyHealth* enemyHealth();

    void takeHit(const CharacterHit& hit) override { applyDamage(hit); }
    const void* damageKey() const override;

    // The node it rides on; null without a bone or when the model has no such node.
    SceneObject* boneObject();
    // Moves the box onto its bone now (it does so itself after every frame's updates).
    void followBone();

protected:
    void start() override;
    void lateUpdate() override;

private:
    Ref<SceneObject> bone_;
    bool boneSearched_ = false;
};

}  // namespace longshot
