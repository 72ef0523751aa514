/*
 * Each late update turns what the enemy did since the last frame into animator parameters. The
 * distance covered gives a smoothed ground speed, which also sets the stride rate, and a change in
 * the brain's shot count becomes a trigger. Health gates all of it, so a dead body reports no
 * ground movement, aims at nothing and fires nothing.
 */
#include "platform/enemy/enemy_animation.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void EnemyAnimation::start() {
    if (!animator) animator = object().getComponentInChildren<Animator>(true);
    brain_ = object().getComponentInParent<EnemyBrain>();
    health_ = object().getComponentInParent<EnemyHealth>();
    agent_ = object().getComponentInParent<EnemyAgent>();
    lastPosition_ = transform().position();
    // Shots fired before this start are taken as seen, so they play no recoil.
    if (brain_) shotsSeen_ = brain_->shotsFired();
}

bool EnemyAnimation::has(const std::string& name) const {
    const Animator* a = animator.get();
    return a && !name.empty() && a->hasParameter(name);
}

// The name is kept in pending_ so that the next late update can drop the trigger if it is still
// set.
void EnemyAnimation::pulse(const std::string& trigger) {
    if (!has(trigger)) return;
    animator->SetTrigger(trigger);
    pending_ = trigger;
}

void EnemyAnimation::lateUpdate() {
    Animator* a = animator.get();
    if (!a) return;
    const float dt = engine().clock().deltaTime();
    if (dt <= 0) return;  // paused: nothing moved, and the animator stands still too

    if (!pending_.empty()) {
        if (a->GetBool(pending_)) a->ResetTrigger(pending_);
        pending_.clear();
    }

    const Vec3 position = transform().position();
    // How far it really went, whoever moved it (its agent, a patrol script, a tween).
    const Vec3 velocity = (position - lastPosition_) / dt;
    // Stored before the later exits, so the next frame measures one frame's step even when there
    // is no brain.
    lastPosition_ = position;
    const bool dead = health_ && health_->dead();
    // A body that is placed somewhere (spawned, teleported by a script) did not walk there.
    float ground = dead ? 0.0f : std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    // At 60 frames a second a jump of 1 m reads as 60 m/s and counts as standing still.
    if (ground > 20) ground = 0;
    // With a smoothing of 12 and dt = 1/60 the step is 0.2 of the gap, so from 0 towards 4 m/s the
    // first frame gives 0.8. The cap at 1 keeps a long frame from overshooting.
    speed_ += (ground - speed_) * std::min(1.0f, speedSmoothing * dt);
    if (ground == 0 && speed_ < 0.02f) speed_ = 0;
    if (has(speedParameter)) a->SetFloat(speedParameter, speed_);
    matchStrideRate(*a);

    if (!brain_) return;
    const bool fighting = !dead && brain_->isActiveAndEnabled() && brain_->currentState() == BrainState::Attack;
    if (has(aimParameter)) a->SetBool(aimParameter, fighting);
    const int shots = brain_->shotsFired();
    if (shots != shotsSeen_ && !dead) pulse(brain_->melee ? attackTrigger : fireTrigger);
    // Updated even when dead or when several shots fell in one frame: those give one trigger at
    // most and none later.
    shotsSeen_ = shots;
}

void EnemyAnimation::matchStrideRate(Animator& a) {
    float rate = 1;
    if (matchStride && agent_ && !(health_ && health_->dead()) && !a.inTransition()) {
        const bool walking = a.isInState("walk"), running = a.isInState("run");
        const float made = walking ? agent_->walkSpeed : running ? agent_->runSpeed : 0.0f;
        // At 1.2 m/s in a walk made for 1.6 the clip plays at 0.75. A run made for 4 but moving at
        // 2 would give 0.5 and is held at 0.6.
        if (made > 0.1f) rate = std::clamp(speed_ / made, 0.6f, 1.5f);
    }
    // Only the speed this component set is put back: a designer's own speed stays.
    if (rate != 1 || strideScaled_) {
        a.speed = rate;
        // On the return to 1 the rate is written once more, then the flag is clear and the
        // animator's speed is left alone.
        strideScaled_ = rate != 1;
    }
}

LONGSHOT_REGISTER(EnemyAnimation) {
    registerComponent<EnemyAnimation, Behaviour>("EnemyAnimation")
        .field("animator", &EnemyAnimation::animator)
        .field("speedParameter", &EnemyAnimation::speedParameter)
        .field("aimParameter", &EnemyAnimation::aimParameter)
        .field("fireTrigger", &EnemyAnimation::fireTrigger)
        .field("attackTrigger", &EnemyAnimation::attackTrigger)
        .field("speedSmoothing", &EnemyAnimation::speedSmoothing)
        .field("matchStride", &EnemyAnimation::matchStride);
}

}  // namespace longshot
