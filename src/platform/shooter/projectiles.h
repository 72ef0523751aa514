#pragma once
// Things the player's weapons throw out into the world: ejected shells, arrows and grenades. Each
// comes from the object pool, flies on its own physics body and goes back to the pool by itself.
#include "platform/audio/audio_clip.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"

namespace longshot {

class Body;
struct RaycastHit;

// Puts a pooled object back: through its PooledObject when it has one, else by deactivating it.
void returnToPool(SceneObject& object);

// An ejected cartridge case: tumbles away, clinks once when it lands and is gone after `lifetime`.
class ShellBody : public Behaviour {
public:
    float lifetime = 2.0f;   // scaled seconds
    float spin = 0.05f;      // random tumble torque
    AssetRef<AudioClip> dropSound;

    // Given by the weapon before `InitializeShell`.
    Ref<SceneObject> player;
    bool aimDeadzone = false;
    Ref<Body> playerBody;
    Ref<Component> weapon;
    Ref<Body> body;          // null: the body on this object
    Ref<SceneObject> weaponObject;
    int poolIndex = -1;

    // Starts the flight: inherits the player's velocity (the case must not lag behind a running
    // player), tumbles, ignores the player's capsule and returns to the pool after `lifetime`.
    void InitializeShell();

protected:
    void onContactStart(const Contact& contact) override;

private:
    Sequence flight();
    bool landed_ = false;
};

// An arrow: flies on its body, turned along its velocity; the first thing it meets is hurt (a
// fast arrow is checked along the segment it travelled each step, so it cannot pass through
// thin boxes), and it sticks there until `stuckTime` is over.
class ArrowBody : public Behaviour {
public:
    float damage = 50;
    float damageAddAmt = 30;  // the full-draw bonus; the weapon scales it by the draw
    float flightTime = 6;     // gives up and returns after this long in the air
    float stuckTime = 10;
    float penetration = 0.15f;
    LayerMask hitMask = kAllLayers;
    bool fromPlayer = true;

    // Given by the weapon before `InitializeArrow`.
    float damageBonus = 0;
    float speedFactor = 1;
    int poolIndex = -1;
    float visibleDelay = 0;   // renderers stay hidden this long, so the arrow leaves the bow first
    Ref<SceneObject> shooter;

    void InitializeArrow();
    // Its own delayed calls: the end of the hidden start, and the end of being stuck.
    void Show();
    void Expire();
    bool flying() const { return flying_; }
    bool stuck() const { return stuck_; }
    // What it stuck in; null while flying.
    SceneObject* stuckIn() const { return stuckIn_.get(); }

protected:
    void fixedUpdate() override;
    void onContactStart(const Contact& contact) override;

private:
    bool ignored(const SceneObject* o) const;
    void strike(SceneObject& target, Volume* volume, const Vec3& point, const Vec3& direction);
    void showRenderers(bool on);

    bool flying_ = false, stuck_ = false;
    Vec3 lastPosition_{0, 0, 0};
    Vec3 lastDirection_{0, 0, 1};
    double launchTime_ = 0;
    Ref<SceneObject> stuckIn_;
};

// A grenade: bounces about until its fuse has burnt, then blasts everything around it.
class GrenadeBody : public Behaviour {
public:
    float fuse = 3;  // scaled seconds from spawn; the weapon may shorten it right after spawning
    float blastRadius = 7;
    float blastDamage = 200;
    float blastForce = 15;
    LayerMask blastMask = kAllLayers;
    bool fromPlayer = true;
    int poolIndex = -1;
    AssetRef<AudioClip> bounceSound;

    void Explode();
    float elapsed() const { return elapsed_; }

protected:
    void onEnable() override;
    void update() override;
    void onContactStart(const Contact& contact) override;

private:
    float elapsed_ = 0;
    bool exploded_ = false;
};

}  // namespace longshot
