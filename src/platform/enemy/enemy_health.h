#pragma once
// An enemy's hit points. Hit boxes, location receivers and character receivers all end here; at
// death the enemy falls (its animator's death trigger), its brain stops, its death list tells the
// level, and its agent takes the body away after the removal delay.
#include <functional>
#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/shooter/damage_receivers.h"

namespace longshot {

class Animator;
class EnemyAgent;
class EnemyBrain;
class EnemyHealth;
class EnemyHitBox;

// The game's rules inside the enemy components, installed once by the game (static slots;
// empty ones leave the library's own behaviour).
struct EnemyHooks {
    // After the death list of an enemy that was killed.
    std::function<void(EnemyHealth&)> death;
    // On each damaging hit from the player on a head box.
    std::function<void(EnemyHitBox&, float damage)> headHit;
    // Whether that head hit starts the player's bullet time (empty: it does).
    std::function<bool(EnemyHitBox&)> headHitBulletTime;
};

class EnemyHealth : public Behaviour, public Damageable {
public:
    float hitPoints = 100;
    EventList onDeath;
    Ref<Animator> animator;           // null: the first animator on this object or below
    float headshotBulletTime = 1.0f;  // real seconds of bullet time after a head hit
    std::string hitTrigger = "Hit";
    std::string deathTrigger = "Die";
    // Which fall plays (an int parameter, set only when the controller has it): 1, forwards on
    // the face, for a shot in the back; otherwise 0 (on the back) or 1 at random.
    std::string deathVariantParameter = "DeathVariant";

    static EnemyHooks& hooks();

    // Damage from the player, for event lists and scripted kills.
    void ApplyDamage(float damage);
    void Kill();
    // True when the hit hurt (the enemy was alive and the damage positive).
    bool takeDamage(const CharacterHit& hit);
    bool dead() const { return dead_; }

    EnemyBrain* brain() const;
    EnemyAgent* agent() const;

    void takeHit(const CharacterHit& hit) override { takeDamage(hit); }
    // A character receiver on the enemy's object hands its hits here.
    bool keepsCharacterHitPoints() const override { return true; }

protected:
    void awake() override;

private:
    void die(const CharacterHit& hit);
    bool dead_ = false;
};

}  // namespace longshot
