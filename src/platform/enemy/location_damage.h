#pragma once
// A damage receiver on a part of a character (a limb, a vehicle seat) that hands its hits to the
// brain's enemy, scaled by its multiplier, as long as that brain is enabled.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/shooter/damage_receivers.h"

namespace longshot {

class EnemyBrain;

class LocationDamage : public Behaviour, public Damageable {
public:
    Ref<EnemyBrain> brain;  // null: the brain on this object or a parent
    float damageMultiplier = 1;

    void ApplyDamage(const CharacterHit& hit);
    void Damage(float damage);  // from the player, for event lists
    EnemyBrain* enemyBrain();

    void takeHit(const CharacterHit& hit) override { ApplyDamage(hit); }
    const void* damageKey() const override;
};

}  // namespace longshot
