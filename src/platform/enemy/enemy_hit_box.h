#pragma once
// A part of an enemy that shots can hit. It passes the damage, times its multiplier, to the
// enemy's health; a head box also reports the head hit and gives the player a moment of bullet
// time.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/shooter/damage_receivers.h"

namespace longshot {

class EnemyHealth;

class EnemyHitBox : public Behaviour, public Damageable {
public:
    float damageMultiplier = 1;
    bool isHead = false;
    Ref<EnemyHealth> health;  // null: the enemy health on this object or a parent

    // A hit from the player's weapon.
    void Damage(float damage);
    // True when it hurt.
    bool applyDamage(const CharacterHit& hit);
    EnemyHealth* enemyHealth();

    void takeHit(const CharacterHit& hit) override { applyDamage(hit); }
    const void* damageKey() const override;
};

}  // namespace longshot
