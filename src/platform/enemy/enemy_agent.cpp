/*
 * Steers an enemy through its navigation agent and removes its body some time after death.
 * Movement calls do nothing while the agent is missing or inactive.
 */
#include "platform/enemy/enemy_agent.h"

#include "platform/navigation/nav_agent.h"
#include "platform/runtime/registry.h"

namespace longshot {

// The assigned reference wins; otherwise the agent is looked up on the same object at each call,
// and the result may be null.
NavAgent* EnemyAgent::nav() const {
    if (NavAgent* a = navAgent.get()) return a;
    return object().getComponent<NavAgent>();
}

void EnemyAgent::moveTo(const Vec3& target, bool run) {
    NavAgent* a = nav();
    if (!a || !a->isActiveAndEnabled()) return;
    // Speed and the stopped flag are set before the early return below, so changing from walk to
    // run towards the same spot takes effect without planning again.
    a->speed = run ? runSpeed : walkSpeed;
    a->isStopped = false;
    // Planning again for the same spot would throw away a path in progress.
    if (a->hasPath() || a->pathPending())
        if (glm::distance(a->destination(), target) < 0.25f) return;
    a->setDestination(target);
}

void EnemyAgent::stop() {
    if (NavAgent* a = nav(); a && a->isActiveAndEnabled()) a->resetPath();
}

bool EnemyAgent::arrived(float tolerance) const {
    NavAgent* a = nav();
    // Without a path the enemy counts as arrived unless one is still being planned; a missing
    // agent also counts as arrived.
    if (!a || !a->isActiveAndEnabled() || !a->hasPath()) return !a || !a->pathPending();
    return a->remainingDistance() <= tolerance;
}

void EnemyAgent::died() {
    if (NavAgent* a = nav()) {
        // The path is dropped while the agent is still active, before it is disabled.
        if (a->isActiveAndEnabled()) a->resetPath();
        a->setEnabled(false);
    }
    // Read now rather than when the enemy was made: the kill camera lengthens it just before.
    invoke(&EnemyAgent::RemoveBody, removalDelay);
}

void EnemyAgent::RemoveBody() { object().destroy(); }

LONGSHOT_REGISTER(EnemyAgent) {
    registerComponent<EnemyAgent, Behaviour>("EnemyAgent")
        .field("removalDelay", &EnemyAgent::removalDelay)
        .field("keyTransform", &EnemyAgent::keyTransform)
        .field("walkSpeed", &EnemyAgent::walkSpeed)
        .field("runSpeed", &EnemyAgent::runSpeed)
        .field("navAgent", &EnemyAgent::navAgent)
        .op("SetKeyTransform", &EnemyAgent::SetKeyTransform)
        .op("RemoveBody", &EnemyAgent::RemoveBody);
}

}  // namespace longshot
