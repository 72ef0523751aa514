/*
 * Runs an enemy as a state machine on top of a timed look for the player. Update refreshes the
 * sighting every sightInterval, then acts on the current state: calm states and Alert go over to
 * Attack on a sighting, Attack falls back to Alert when sight is lost for too long, and Alert
 * falls back to the home state. Noises and wounds come in from outside through alertAt, and the
 * death call ends the machine for good. Movement is asked of the agent, while turning is done here
 * in the late update. The roster lists the enabled brains of an engine.
 */
#include "platform/enemy/enemy_brain.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_health.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/impact_effects.h"

namespace longshot {

// ---- roster ----------------------------------------------------------------------------------

EnemyRoster& EnemyRoster::of(Engine& engine) {
    // Made on the first request, so callers need no set-up step.
    if (auto* r = engine.service<EnemyRoster>()) return *r;
    return engine.addService(std::make_unique<EnemyRoster>());
}

void EnemyRoster::add(EnemyBrain& b) { brains_.push_back(&b); }

// Also drops references whose brain is already gone, so the list does not grow with dead entries.
void EnemyRoster::remove(EnemyBrain& b) {
    std::erase_if(brains_, [&](const Ref<EnemyBrain>& r) { return !r || r.raw() == &b; });
}

// Returns a fresh list of plain pointers, so a caller can walk it while brains are enabled or
// disabled. The pointers are good only as long as the brains live, so do not keep them.
std::vector<EnemyBrain*> EnemyRoster::brains() const {
    std::vector<EnemyBrain*> out;
    out.reserve(brains_.size());
    for (auto& r : brains_)
        if (EnemyBrain* b = r.get()) out.push_back(b);
    return out;
}

// ---- brain -----------------------------------------------------------------------------------

EnemyHealth* EnemyBrain::health() const {
    if (auto* h = object().getComponent<EnemyHealth>()) return h;
    return object().getComponentInChildren<EnemyHealth>(true);
}

EnemyAgent* EnemyBrain::agent() const { return object().getComponent<EnemyAgent>(); }

// Patrol without points counts as Idle. A brain authored as Alert or Attack starts in that state
// but has Idle as its home, and one authored as Dead stays dead.
void EnemyBrain::awake() {
    home_ = state == BrainState::Patrol && !patrolPoints.empty() ? BrainState::Patrol : BrainState::Idle;
    current_ = state == BrainState::Dead ? BrainState::Dead : home_;
    if (state == BrainState::Alert || state == BrainState::Attack) current_ = state;
    // Spread the looks of many enemies over the frames instead of all in one.
    nextLook_ = engine().clock().time() + engine().random().range(0.0f, sightInterval);
}

void EnemyBrain::onEnable() { EnemyRoster::of(engine()).add(*this); }
void EnemyBrain::onDisable() { EnemyRoster::of(engine()).remove(*this); }

// The found player is kept while its object is active. Otherwise an assigned player object is
// searched downwards, then upwards, and only without one is the scene searched. The result can be
// null.
FpsPlayer* EnemyBrain::playerComponent() {
    if (FpsPlayer* p = player_.get(); p && p->object().activeInHierarchy()) return p;
    player_.reset();
    if (SceneObject* o = player.get()) {
        player_ = o->getComponentInChildren<FpsPlayer>(true);
        if (!player_) player_ = o->getComponentInParent<FpsPlayer>();
    } else if (engine().clock().time() >= nextPlayerSearch_) {
        // A scene search is not cheap; a scene without a player is searched once a second.
        player_ = engine().findFirst<FpsPlayer>();
        if (!player_) nextPlayerSearch_ = engine().clock().time() + 1.0;
    }
    return player_.get();
}

// An assigned object is returned even if it carries no FpsPlayer, so such an enemy can see and
// chase it but its shots do no damage unless a component is found near it.
SceneObject* EnemyBrain::playerObject() {
    if (SceneObject* o = player.get()) return o;
    FpsPlayer* p = playerComponent();
    return p ? &p->object() : nullptr;
}

// The cheap tests come first, range and then view cone, so the ray is cast only for a player who
// passes both.
bool EnemyBrain::canSeePlayer() {
    SceneObject* p = playerObject();
    if (!p || !p->activeInHierarchy()) return false;
    Vec3 eye = transform().position() + Vec3(0, eyeHeight, 0);
    Vec3 target = p->transform().position() + Vec3(0, playerAimHeight, 0);
    Vec3 to = target - eye;
    float dist = glm::length(to);
    if (dist > sightRange) return false;
    // Too close to give a direction: dividing by this distance would break the ray.
    if (dist < 1e-3f) return true;
    Vec3 dir = to / dist;
    bool calm = current_ == BrainState::Idle || current_ == BrainState::Patrol;
    if (calm) {
        Vec3 fwd = transform().forward();
        Vec3 flatFwd(fwd.x, 0, fwd.z), flatDir(dir.x, 0, dir.z);
        // Both directions are laid flat, so height does not count against the cone. A field of 120
        // degrees allows 60 to each side: a player 50 degrees off is seen, one 70 degrees off is
        // not. Straight above or below there is no flat direction and the cone is skipped.
        if (glm::length(flatFwd) > 1e-4f && glm::length(flatDir) > 1e-4f) {
            float c = glm::dot(glm::normalize(flatFwd), glm::normalize(flatDir));
            if (std::acos(std::clamp(c, -1.0f, 1.0f)) * kRad2Deg > fieldOfView * 0.5f) return false;
        }
    }
    // The ray runs 0.5 past the aim point to meet a surface lying just behind it. The enemy's own
    // parts are passed over, and the first other hit decides, player or obstacle, so this needs
    // the hits nearest first.
    for (auto& hit : PhysicsWorld::of(engine()).raycastAll(eye, dir, dist + 0.5f, sightMask, QueryTriggers::Ignore)) {
        if (!hit.object || hit.object->isWithin(&object())) continue;
        return hit.object->isWithin(p);
    }
    return true;  // nothing in the way (a player without a volume)
}

// Dead is final: no later call leaves it. Each entry restarts the state's clock, even into the
// same state.
void EnemyBrain::enter(BrainState s) {
    if (current_ == BrainState::Dead) return;
    current_ = s;
    stateSince_ = engine().clock().time();
    // The later of the two times wins, so going in and out of Attack cannot shorten the wait
    // between shots. Entering at 10 s with a reaction of 0.4 allows the first shot at 10.4, but a
    // wait already running to 10.5 stays.
    if (s == BrainState::Attack) nextShot_ = std::max(nextShot_, stateSince_ + reactionTime);
    // Without this the agent would carry on to the place it was last sent.
    if (s == BrainState::Idle)
        if (EnemyAgent* a = agent()) a->stop();
}

// Ignored during an attack, where the player's own position already leads. A brain that is already
// alerted takes the new point and searches for the full alertTime again.
void EnemyBrain::alertAt(const Vec3& point) {
    if (current_ == BrainState::Dead || current_ == BrainState::Attack) return;
    lastKnown_ = point;
    enter(BrainState::Alert);
    // Turned towards the sound at once: it looks where it heard something.
    nextLook_ = engine().clock().time();
}

void EnemyBrain::Alert() {
    if (SceneObject* p = playerObject()) alertAt(p->transform().position());
}

// With hearing at 0.5 a noise of radius 20 carries 10 m. An attacking brain also answers true,
// though the noise changes nothing for it.
bool EnemyBrain::hearNoise(const Vec3& point, float radius) {
    if (!isActiveAndEnabled() || current_ == BrainState::Dead) return false;
    if (glm::distance(transform().position(), point) > radius * hearing) return false;
    alertAt(point);
    return true;
}

void EnemyBrain::damaged(const Vec3& attackerPosition) {
    if (current_ == BrainState::Dead) return;
    if (current_ == BrainState::Attack) {
        // Being hurt counts as a sighting, so an enemy under fire from out of view does not give
        // up the attack.
        lastSeen_ = engine().clock().time();
        return;
    }
    alertAt(attackerPosition);
}

// Sets the state directly and then disables the brain; the Dead state still turns away calls that
// reach a disabled brain, such as damaged or alertAt.
void EnemyBrain::died() {
    current_ = BrainState::Dead;
    sees_ = false;
    setEnabled(false);
}

// Called on every calm update, but picks a new point only once the agent has arrived. After an
// alert it therefore first finishes the way to the last searched place.
void EnemyBrain::patrol() {
    EnemyAgent* a = agent();
    if (!a || patrolPoints.empty()) return;
    if (!a->arrived()) return;
    // Empty entries are skipped, and the count of tries ends the loop when all of them are empty.
    // With three points the order is 0, 1, 2, 0.
    for (std::size_t tries = 0; tries < patrolPoints.size(); ++tries) {
        // The index is wrapped again here because the public list may have become shorter since
        // the last call.
        SceneObject* p = patrolPoints[patrolNext_ % patrolPoints.size()].get();
        patrolNext_ = (patrolNext_ + 1) % patrolPoints.size();
        if (p) {
            a->moveTo(p->transform().position(), false);
            return;
        }
    }
}

namespace {

// Depth first: a child is tested before its own descendants, and the root itself is not tested.
// The first exact match wins.
SceneObject* findNamed(SceneObject& root, const std::string& name) {
    for (const auto& c : root.children()) {
        if (c->name == name) return c.get();
        if (SceneObject* found = findNamed(*c, name)) return found;
    }
    return nullptr;
}

}  // namespace

// The node is searched once, found or not, so a model without it costs no search per shot. An
// inactive node falls back to the point ahead of the eyes.
Vec3 EnemyBrain::muzzlePosition() {
    if (!muzzleSearched_ && !muzzleNode.empty()) {
        muzzleSearched_ = true;
        muzzle_ = findNamed(object(), muzzleNode);
    }
    if (SceneObject* m = muzzle_.get(); m && m->activeInHierarchy()) return m->transform().position();
    return transform().position() + Vec3(0, eyeHeight, 0) + transform().forward() * 0.6f;
}

// A roll decides the hit, not a ray; the tracer only shows the outcome. The shot is counted even
// without a target, and the animation plays from that count.
void EnemyBrain::shoot(float distance) {
    FpsPlayer* target = playerComponent();
    ++shotsFired_;
    // With accuracy 0.8 and accurateRange 10, a shot at 20 m hits with chance 0.4, while at 5 m
    // the factor is capped at 1 and the chance stays 0.8. The lower bound on distance avoids
    // dividing by zero.
    float chance = melee ? accuracy : accuracy * std::min(1.0f, accurateRange / std::max(distance, 1e-3f));
    bool hit = engine().random().value() < chance;
    if (shotSound)
        if (auto* src = object().getComponent<AudioSource>()) src->PlayOneShot(shotSound);
    if (!melee && useTracers && distance > 0) {
        const Vec3 from = muzzlePosition();
        SceneObject* p = playerObject();
        Vec3 aim = p ? p->transform().position() + Vec3(0, playerAimHeight, 0) : from + transform().forward();
        Vec3 dir = aim - from;
        if (!hit) {
            // A miss goes past the player's head, not through it.
            auto& r = engine().random();
            dir += Vec3(r.range(-0.6f, 0.6f), r.range(0.3f, 0.8f), r.range(-0.6f, 0.6f));
        }
        ImpactEffects::of(engine()).spawnTracer(dir, from, glm::length(aim - from), 0, false);
    }
    if (hit && target) {
        ++shotsHit_;
        target->applyDamage(damage);
    }
}

// Settles first whether the attack goes on, then moves, then fires.
void EnemyBrain::attack(float now) {
    SceneObject* p = playerObject();
    EnemyAgent* a = agent();
    if (!p) {
        enter(home_);
        return;
    }
    Vec3 pos = p->transform().position();
    if (sees_) {
        lastKnown_ = pos;
        lastSeen_ = now;
    } else if (now - lastSeen_ > loseSightTime) {
        Vec3 where = lastKnown_;
        // alertAt would return at once in Attack, so the switch is made here. The clock restarts
        // to give the search its full alertTime.
        current_ = BrainState::Alert;  // searching where the player was last seen
        stateSince_ = now;
        lastKnown_ = where;
        return;
    }
    float dist = glm::distance(transform().position(), pos);
    if (a) {
        // A key place overrides the chase. Otherwise the enemy closes in to 0.9 of its range, 27 m
        // of 30, so that a small step back by the player does not end the fire. While out of sight
        // it still runs to the player's real position.
        if (SceneObject* key = a->keyTransform.get())
            a->moveTo(key->transform().position(), true);
        else if (dist > attackRange * 0.9f || !sees_)
            a->moveTo(pos, true);
        else
            a->stop();
    }
    // A strike needs only the distance, a gunshot also the latest look.
    bool inReach = melee ? dist <= attackRange : (sees_ && dist <= attackRange);
    if (inReach && now >= nextShot_) {
        shoot(dist);
        // Counted from now, so a long frame gives one shot and the missed ones are not made up.
        nextShot_ = now + shotInterval;
    }
}

void EnemyBrain::update() {
    if (current_ == BrainState::Dead) return;
    double now = engine().clock().time();
    if (now >= nextLook_) {
        // The answer holds until the next look, so the states may act on a sighting up to
        // sightInterval old.
        sees_ = canSeePlayer();
        nextLook_ = now + sightInterval;
    }
    switch (current_) {
    case BrainState::Idle:
    case BrainState::Patrol:
        if (sees_) {
            enter(BrainState::Attack);
            // Needed before the first attack update: if the next look fails, an old time here
            // would end the attack at once.
            lastSeen_ = now;
            break;
        }
        if (current_ == BrainState::Patrol) patrol();
        break;
    case BrainState::Alert:
        if (sees_) {
            enter(BrainState::Attack);
            lastSeen_ = now;
            break;
        }
        if (EnemyAgent* a = agent()) a->moveTo(lastKnown_, true);
        if (now - stateSince_ > alertTime) enter(home_);
        break;
    case BrainState::Attack: attack(static_cast<float>(now)); break;
    case BrainState::Dead: break;
    }
}

// Turns about the vertical only, so the body does not tilt towards a higher or lower point. At 360
// degrees per second and dt = 1/60 one call turns 6 degrees at most. A point straight above or
// below changes nothing.
void EnemyBrain::face(const Vec3& point, float dt) {
    Vec3 to = point - transform().position();
    to.y = 0;
    if (glm::length(to) < 1e-3f) return;
    Quat want = lookRotation(glm::normalize(to));
    transform().setRotation(rotateTowards(transform().rotation(), want, turnSpeed * dt));
}

// An attacker turns to where the player is now, an alerted enemy to the place it is searching.
// Calm states are not turned here.
void EnemyBrain::lateUpdate() {
    float dt = engine().clock().deltaTime();
    if (current_ == BrainState::Attack) {
        if (SceneObject* p = playerObject()) face(p->transform().position(), dt);
    } else if (current_ == BrainState::Alert) {
        face(lastKnown_, dt);
    }
}

LONGSHOT_REGISTER(EnemyBrain) {
    // These numbers must follow the order of the enumerators in BrainState.
    registerEnum<BrainState>("BrainState",
                             {{"Idle", 0}, {"Patrol", 1}, {"Alert", 2}, {"Attack", 3}, {"Dead", 4}});
    registerComponent<EnemyBrain, Behaviour>("EnemyBrain")
        .field("state", &EnemyBrain::state)
        .field("patrolPoints", &EnemyBrain::patrolPoints)
        .field("hearing", &EnemyBrain::hearing)
        .field("sightRange", &EnemyBrain::sightRange)
        .field("fieldOfView", &EnemyBrain::fieldOfView)
        .field("eyeHeight", &EnemyBrain::eyeHeight)
        .field("sightMask", &EnemyBrain::sightMask)
        .field("sightInterval", &EnemyBrain::sightInterval)
        .field("alertTime", &EnemyBrain::alertTime)
        .field("loseSightTime", &EnemyBrain::loseSightTime)
        .field("attackRange", &EnemyBrain::attackRange)
        .field("damage", &EnemyBrain::damage)
        .field("shotInterval", &EnemyBrain::shotInterval)
        .field("reactionTime", &EnemyBrain::reactionTime)
        .field("accuracy", &EnemyBrain::accuracy)
        .field("accurateRange", &EnemyBrain::accurateRange)
        .field("melee", &EnemyBrain::melee)
        .field("turnSpeed", &EnemyBrain::turnSpeed)
        .field("playerAimHeight", &EnemyBrain::playerAimHeight)
        .field("player", &EnemyBrain::player)
        .field("shotSound", &EnemyBrain::shotSound)
        .field("useTracers", &EnemyBrain::useTracers)
        .field("muzzleNode", &EnemyBrain::muzzleNode)
        .op("Alert", &EnemyBrain::Alert);
}

}  // namespace longshot
