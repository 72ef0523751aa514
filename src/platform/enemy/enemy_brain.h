#pragma once
// An enemy's mind: it idles or patrols, hears noises and is alerted by them or by being hurt,
// looks for the player with a ray, and attacks by shooting the player's damage operation at its
// rate, hitting less often the farther away the player is. A melee enemy (the zombie) attacks the
// same way at arm's length.
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/component.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class EnemyAgent;
class EnemyHealth;
class FpsPlayer;

enum class BrainState { Idle, Patrol, Alert, Attack, Dead };

class EnemyBrain : public Behaviour {
public:
    BrainState state = BrainState::Idle;  // as authored: where the brain returns when calm again
    std::vector<Ref<SceneObject>> patrolPoints;

    float hearing = 1;              // scales the radius of the noises it hears
    float sightRange = 40;
    float fieldOfView = 120;        // degrees, while calm; an alerted enemy looks all around
    float eyeHeight = 1.6f;
    LayerMask sightMask = kAllLayers;
    float sightInterval = 0.2f;     // seconds between looks
    float alertTime = 8;            // searching this long without seeing the player calms it
    float loseSightTime = 3;        // out of sight this long during an attack: searching again

    float attackRange = 30;
    float damage = 8;
    float shotInterval = 0.6f;      // seconds between shots (or strikes)
    float reactionTime = 0.4f;      // from first seeing the player to the first shot
    float accuracy = 0.8f;          // chance to hit within accurateRange
    float accurateRange = 10;       // beyond, the chance falls as accurateRange / distance
    bool melee = false;
    float turnSpeed = 360;          // degrees per second of turning towards the player
    float playerAimHeight = 0.5f;   // where on the player it aims, above the player's origin
    Ref<SceneObject> player;        // null: the scene's player
    AssetRef<AudioClip> shotSound;
    bool useTracers = true;
    // Where its tracers leave: a node of its model ("Muzzle", at the gun's barrel); without one,
    // just ahead of its eyes.
    std::string muzzleNode = "Muzzle";

    BrainState currentState() const { return current_; }
    // Alerted towards the player (event lists: a tripwire, an alarm).
    void Alert();
    void alertAt(const Vec3& point);
    // A noise at `point` heard up to `radius` × hearing away; true when heard.
    bool hearNoise(const Vec3& point, float radius);
    // Hurt: it turns on the attacker.
    void damaged(const Vec3& attackerPosition);
    void died();

    // Whether a ray from the eyes reaches the player now (range and view cone included).
    bool canSeePlayer();
    SceneObject* playerObject();
    Vec3 lastKnownPlayerPosition() const { return lastKnown_; }
    int shotsFired() const { return shotsFired_; }
    int shotsHit() const { return shotsHit_; }

    EnemyHealth* health() const;
    EnemyAgent* agent() const;

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void lateUpdate() override;

private:
    void enter(BrainState s);
    void patrol();
    void attack(float now);
    void shoot(float distance);
    void face(const Vec3& point, float dt);
    FpsPlayer* playerComponent();
    Vec3 muzzlePosition();

    BrainState current_ = BrainState::Idle;
    BrainState home_ = BrainState::Idle;
    Ref<FpsPlayer> player_;
    Ref<SceneObject> muzzle_;
    bool muzzleSearched_ = false;
    double nextLook_ = 0, nextShot_ = 0, stateSince_ = 0, lastSeen_ = -1e9;
    double nextPlayerSearch_ = 0;
    bool sees_ = false;
    Vec3 lastKnown_{0, 0, 0};
    std::size_t patrolNext_ = 0;
    int shotsFired_ = 0, shotsHit_ = 0;
};

// The enabled brains of an engine, for noises and benchmarks.
class EnemyRoster : public EngineService {
public:
    static EnemyRoster& of(Engine& engine);
    void add(EnemyBrain& b);
    void remove(EnemyBrain& b);
    // Live brains, in the order they were enabled.
    std::vector<EnemyBrain*> brains() const;

private:
    std::vector<Ref<EnemyBrain>> brains_;
};

}  // namespace longshot
