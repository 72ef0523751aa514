/*
 * Carries a damage volume along with a bone of the enemy's model and passes hits on it to the
 * enemy's health, scaled by a multiplier. The bone is looked up once and followed from start on,
 * in each late update. A hit goes through applyDamage, which adds the head effects only after the
 * health has accepted the damage.
 */
#include "platform/enemy/enemy_hit_box.h"

#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/shooter/fps_player.h"

namespace longshot {

namespace {

// Depth first, leaving out one object with everything below it, so a box that shares its bone's
// name does not find itself.
SceneObject* findNamed(SceneObject& root, const std::string& name, const SceneObject* skip) {
    for (const auto& c : root.children()) {
        if (c.get() == skip) continue;
        if (c->name == name) return c.get();
        if (SceneObject* found = findNamed(*c, name, skip)) return found;
    }
    return nullptr;
}

}  // namespace

// The search runs once, so a missing bone warns once and not every frame. Null means the box is
// not moved.
SceneObject* EnemyHitBox::boneObject() {
    if (bone.empty()) return nullptr;
    if (SceneObject* b = bone_.get()) return b;
    if (boneSearched_) return nullptr;
    // The model builds its nodes when it is created; by the first look (start) it has.
    boneSearched_ = true;
    SceneObject* enemy = nullptr;
    if (EnemyHealth* h = enemyHealth()) enemy = &h->object();
    // With the health on the box itself, or none at all, the search starts from the parent, since
    // the bones are not below the box.
    if (!enemy || enemy == &object()) enemy = object().parent();
    if (enemy) bone_ = findNamed(*enemy, bone, &object());
    if (!bone_) log::warn("{}: the enemy has no node \"{}\" to carry its hit box", describe(), bone);
    return bone_.get();
}

void EnemyHitBox::followBone() {
    SceneObject* b = boneObject();
    if (!b) return;
    const Transform& t = b->transform();
    // The offset is in the bone's own space, so it turns with the limb instead of pointing a fixed
    // way in the world.
    transform().setPosition(t.transformPoint(boneOffset));
    transform().setRotation(t.rotation());
}

void EnemyHitBox::start() { followBone(); }

// After the animator posed the model in the update, and before the physics takes the new pose
// at the next fixed step, so a shot meets the box where the player saw the body.
void EnemyHitBox::lateUpdate() { followBone(); }

// Found upwards on first need and then kept; an authored health is used as it is.
EnemyHealth* EnemyHitBox::enemyHealth() {
    if (!health) health = object().getComponentInParent<EnemyHealth>();
    return health.get();
}

// All boxes of one enemy give the same key, its health, so a caller can tell that they belong
// together. A box without a health stands for itself. Being const, this repeats the lookup instead
// of storing it.
const void* EnemyHitBox::damageKey() const {
    if (EnemyHealth* h = health.get()) return h;
    if (EnemyHealth* h = object().getComponentInParent<EnemyHealth>()) return h;
    return this;
}

// Goes through applyDamage, so the multiplier and the head effects count here too. The direction
// runs from the player to this box, not to the enemy's root.
void EnemyHitBox::Damage(float damage) {
    CharacterHit hit;
    hit.damage = damage;
    hit.fromPlayer = true;
    if (EnemyHealth* h = enemyHealth())
        if (EnemyBrain* b = h->brain())
            if (SceneObject* p = b->playerObject()) {
                hit.attackerPosition = p->transform().position();
                const Vec3 d = transform().position() - hit.attackerPosition;
                if (glm::length(d) > 1e-4f) hit.direction = glm::normalize(d);
            }
    applyDamage(hit);
}

// False when there is no health, the enemy is already dead or the scaled damage is not positive. A
// hit of 25 on a box with multiplier 4 takes 100 points. The copy leaves the caller's hit
// unscaled, so it can be passed on to other boxes.
bool EnemyHitBox::applyDamage(const CharacterHit& hit) {
    EnemyHealth* h = enemyHealth();
    if (!h) return false;
    CharacterHit scaled = hit;
    scaled.damage = hit.damage * damageMultiplier;
    if (!h->takeDamage(scaled)) return false;
    // Explosions and hits from others hurt the head but bring no head hook and no bullet time.
    if (!isHead || !hit.fromPlayer || hit.explosion) return true;

    auto& hooks = EnemyHealth::hooks();
    // If this hit killed, the death list and the death hook have already run by now.
    if (hooks.headHit) hooks.headHit(*this, scaled.damage);
    bool bulletTime = !hooks.headHitBulletTime || hooks.headHitBulletTime(*this);
    if (bulletTime && h->headshotBulletTime > 0) {
        // Only the brain's player object itself is asked for the component; failing that, the
        // scene is searched, and without any player the bullet time is dropped.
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
        .field("bone", &EnemyHitBox::bone)
        .field("boneOffset", &EnemyHitBox::boneOffset)
        .op("Damage", &EnemyHitBox::Damage);
}

}  // namespace longshot
