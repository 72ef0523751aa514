/*
 * Takes every kind of damage through takeDamage, which lowers the hit points and either reports a
 * wound to the animator and brain or runs the death. Scripted damage and kills first build a hit
 * and then go the same way. The dead flag makes death final and lets it run only once.
 */
#include "platform/enemy/enemy_health.h"

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// One set shared by all enemies, made on first use.
EnemyHooks& EnemyHealth::hooks() {
    static EnemyHooks h;
    return h;
}

void EnemyHealth::awake() {
    if (!animator) animator = object().getComponentInChildren<Animator>(true);
}

// Looked up on each call from this object upwards; null when there is none, which the callers here
// allow for.
EnemyBrain* EnemyHealth::brain() const { return object().getComponentInParent<EnemyBrain>(); }
EnemyAgent* EnemyHealth::agent() const { return object().getComponentInParent<EnemyAgent>(); }

// Makes up the hit as if the player had fired: the direction runs from the player to this object,
// so the brain turns the right way and a death can pick its fall. Without a brain or player these
// stay at their defaults.
void EnemyHealth::ApplyDamage(float damage) {
    CharacterHit hit;
    hit.damage = damage;
    hit.fromPlayer = true;
    if (EnemyBrain* b = brain())
        if (SceneObject* p = b->playerObject()) {
            hit.attackerPosition = p->transform().position();
            const Vec3 d = transform().position() - hit.attackerPosition;
            if (glm::length(d) > 1e-4f) hit.direction = glm::normalize(d);
        }
    takeDamage(hit);
}

void EnemyHealth::Kill() {
    if (dead_) return;
    CharacterHit hit;
    // Exactly what is left, so 35 points take 35 damage. At least 1, because takeDamage refuses a
    // hit of zero.
    hit.damage = hitPoints > 0 ? hitPoints : 1;
    hit.direction = Vec3(0);  // no shot: the fall is drawn at random
    takeDamage(hit);
}

// A deadly hit goes straight to die, without the hit trigger or the call to the brain: 100 points
// hit for 40 leave 60 and a flinch, a further 60 kills.
bool EnemyHealth::takeDamage(const CharacterHit& hit) {
    if (dead_ || hit.damage <= 0) return false;
    hitPoints -= hit.damage;
    if (hitPoints <= 0) {
        die(hit);
        return true;
    }
    if (Animator* a = animator.get(); a && !hitTrigger.empty()) a->SetTrigger(hitTrigger);
    if (EnemyBrain* b = brain(); b && b->isActiveAndEnabled()) b->damaged(hit.attackerPosition);
    return true;
}

void EnemyHealth::die(const CharacterHit& hit) {
    // Set first, so that damage dealt by anything called below is refused and cannot start a
    // second death.
    dead_ = true;
    if (Animator* a = animator.get(); a && !deathTrigger.empty()) {
        if (!deathVariantParameter.empty() && a->hasParameter(deathVariantParameter)) {
            const Vec3 fwd = transform().forward();
            const Vec2 facing(fwd.x, fwd.z), shot(hit.direction.x, hit.direction.z);
            // A shot that flies the way the enemy faces came from behind. Facing (0, 1) with a
            // shot along (0, 1) gives 1 and a fall forwards; along (0, -1) it gives -1 and the
            // fall is drawn. The limit 0.5 allows 60 degrees to either side, and a zero direction
            // never counts as from behind.
            const bool fromBehind = glm::length(facing) > 1e-4f && glm::length(shot) > 1e-4f &&
                                    glm::dot(glm::normalize(facing), glm::normalize(shot)) > 0.5f;
            const bool forwards = fromBehind || engine().random().value() < 0.5f;
            // Set before the trigger, so the fall is already chosen when the death transition
            // starts.
            a->SetInteger(deathVariantParameter, forwards ? 1 : 0);
        }
        a->SetTrigger(deathTrigger);
    }
    // Brain and agent are told before the list and the hook, so what those call finds the enemy
    // already stopped.
    if (EnemyBrain* b = brain()) b->died();
    if (EnemyAgent* g = agent()) g->died();
    onDeath.invoke();
    if (auto& h = hooks().death) h(*this);
}

LONGSHOT_REGISTER(EnemyHealth) {
    registerComponent<EnemyHealth, Behaviour>("EnemyHealth")
        .field("hitPoints", &EnemyHealth::hitPoints)
        .field("onDeath", &EnemyHealth::onDeath)
        .field("animator", &EnemyHealth::animator)
        .field("headshotBulletTime", &EnemyHealth::headshotBulletTime)
        .field("hitTrigger", &EnemyHealth::hitTrigger)
        .field("deathTrigger", &EnemyHealth::deathTrigger)
        .field("deathVariantParameter", &EnemyHealth::deathVariantParameter)
        .op("ApplyDamage", &EnemyHealth::ApplyDamage)
        .op("Kill", &EnemyHealth::Kill);
}

}  // namespace longshot
