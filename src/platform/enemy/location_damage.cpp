/*
 * Passes a hit on one part of a character on to the health of the brain's enemy, with the damage
 * multiplied. Damage builds a player hit, placed at the player where one is found, and sends it
 * through ApplyDamage.
 */
#include "platform/enemy/location_damage.h"

#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

EnemyBrain* LocationDamage::enemyBrain() {
    if (!brain) brain = object().getComponentInParent<EnemyBrain>();
    return brain.get();
}

const void* LocationDamage::damageKey() const {
    // Looks the brain up without storing it, because this method is const. Parts that reach the
    // same health share one key; without a health the part is its own key.
    EnemyBrain* b = brain ? brain.get() : object().getComponentInParent<EnemyBrain>();
    if (b)
        if (EnemyHealth* h = b->health()) return h;
    return this;
}

void LocationDamage::ApplyDamage(const CharacterHit& hit) {
    EnemyBrain* b = enemyBrain();
    if (!b || !b->enabled()) return;
    EnemyHealth* h = b->health();
    if (!h) return;
    CharacterHit scaled = hit;
    scaled.damage = hit.damage * damageMultiplier;
    // Only the copy loses its body hit and force.
    scaled.bodyHit = false;
    scaled.bodyForce = 0;
    h->takeDamage(scaled);
}

void LocationDamage::Damage(float damage) {
    CharacterHit hit;
    hit.damage = damage;
    hit.fromPlayer = true;
    if (EnemyBrain* b = enemyBrain())
        if (SceneObject* p = b->playerObject()) hit.attackerPosition = p->transform().position();
    ApplyDamage(hit);
}

LONGSHOT_REGISTER(LocationDamage) {
    registerComponent<LocationDamage, Behaviour>("LocationDamage")
        .field("brain", &LocationDamage::brain)
        .field("damageMultiplier", &LocationDamage::damageMultiplier)
        .op("Damage", &LocationDamage::Damage);
}

}  // namespace longshot
