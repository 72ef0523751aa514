#pragma once
// Drives a character's animator from what the character does: how fast it moves over the ground
// (whatever moves it), whether its brain is fighting, and each shot or strike the brain makes.
// Hits and deaths reach the animator from the health.
#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Animator;
class EnemyAgent;
class EnemyBrain;
class EnemyHealth;

class EnemyAnimation : public Behaviour {
public:
    Ref<Animator> animator;                // null: the first animator on this object or below
    std::string speedParameter = "Speed";  // float, metres per second over the ground
    std::string aimParameter = "Aim";      // bool, while the brain attacks
    std::string fireTrigger = "Fire";      // each shot of a gunman
    std::string attackTrigger = "Attack";  // each strike of a melee brain
    float speedSmoothing = 12;             // per second: how fast the reported speed follows
    // While walking or running, the clip plays at the speed the character really moves (its
    // agent's walk or run speed plays it as made), so the feet do not skate when it speeds up,
    // slows down or is held up by others.
    bool matchStride = true;

    float reportedSpeed() const { return speed_; }

protected:
    void start() override;
    void lateUpdate() override;

private:
    // Sets the parameter only when the controller declares it, so that one component serves
    // soldiers, zombies and civilians alike.
    bool has(const std::string& name) const;
    void pulse(const std::string& trigger);
    void matchStrideRate(Animator& a);

    EnemyBrain* brain_ = nullptr;
    EnemyHealth* health_ = nullptr;
    EnemyAgent* agent_ = nullptr;
    bool strideScaled_ = false;
    Vec3 lastPosition_{0, 0, 0};
    float speed_ = 0;
    int shotsSeen_ = 0;
    // A trigger set last frame that the animator did not take (no transition from the state it
    // was in): dropped, so that a shot fired on the run does not play as a recoil much later.
    std::string pending_;
};

}  // namespace longshot
