#include "platform/enemy/enemy_hit_box.h"

#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/shooter/fps_player.h"

namespace longshot {

EnemyHealth* EnemyHitBox::enemyHealth() {
    if (!health) health = object().getComponentInParent<EnemyHealth>();
    return health.get();
}

const void* EnemyHitBox::damageKey() const {
    if (EnemyHealth* h = health.get()) return h;
    if (EnemyHealth* h = object().getComponentInParent<EnemyHealth>()) return h;
    return this;
}

void EnemyHitBox::Damage(float damage) {
    CharacterHit hit;
    hit.damage = damage;
    hit.fromPlayer = true;
    if (EnemyHealth* h = enemyHealth())
        if (EnemyBrain* b = h->brain())
            if (SceneObject* p = b->playerObject()) hit.attackerPosition = p->transform().position();
    applyDamage(hit);
}

bool EnemyHitBox::applyDamage(const CharacterHit& hit) {
    EnemyHealth* h = enemyHealth();
    if (!h) return false;
    CharacterHit scaled = hit;
    scaled.damage = hit.damage * damageMultiplier;
    if (!h->takeDamage(scaled)) return false;
    if (!isHead || !hit.fromPlayer || hit.explosion) return true;

    auto& hooks = EnemyHealth::hooks();
    if (hooks.headHit) hooks.headHit(*this, scaled.damage);
    bool bulletTime = !hooks.headHitBulletTime || hooks.headHitBulletTime(*this);
    if (bulletTime && h->headshotBulletTime > 0) {
        FpsPlayer* player = nullptr;
        if (EnemyBrain* b = h->brain())
            if (SceneObject* p = b->playerObject()) player = p->getComponent<FpsPlayer>();
        if (!player) player = engine().findFirst<FpsPlayer>();
        if (player) player->bulletTimePeriod(h->headshotBulletTime);
    }
    return true;
}

LONGSHOT_REGISTER(EnemyHitBox) {
    registerComponent<EnemyHitBox, Behaviour>("EnemyHitBox")
        .field("damageMultiplier", &EnemyHitBox::damageMultiplier)
        .field("isHead", &EnemyHitBox::isHead)
        .field("health", &EnemyHitBox::health)
        .op("Damage", &EnemyHitBox::Damage);
}

}  // namespace longshot
