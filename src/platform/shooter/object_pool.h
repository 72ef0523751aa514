#pragma once
// The object pool: copies of template objects made up front and handed out by the template's
// index, so that bullets, shells and effects cost nothing to create during a fight. A spawned
// object comes back active at the asked pose; the caller resets whatever else it needs (velocity,
// scale). Objects go back by themselves (`PooledObject::ReturnToPool`, or after their lifetime).
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Engine;
class ObjectPool;

struct PoolEntry {
    Ref<SceneObject> prefab;  // the template (usually kept inactive in the scene)
    int count = 4;            // copies made at creation
    bool grow = true;         // when every copy is out: make another (else reuse the oldest)
};

// On every pooled copy (added when the template has none).
class PooledObject : public Behaviour {
public:
    int poolIndex = -1;
    float lifetime = 0;  // > 0: returns itself this many scaled seconds after each spawn
    Ref<ObjectPool> pool;

    // Deactivates the object and puts it back under the pool.
    void ReturnToPool();
    bool inUse() const { return object().activeSelf(); }

protected:
    void onEnable() override;
};

class ObjectPool : public Behaviour {
public:
    std::vector<PoolEntry> entries;

    // The first pool of the loaded scenes; null when there is none.
    static ObjectPool* find(Engine& engine);

    // Copy `index` placed at the pose and activated; null for an index without a template.
    SceneObject* Spawn(int index, const Vec3& position, const Quat& rotation);
    void ReturnAll();

    // Copies of entry `index` that are out (active).
    int activeCount(int index) const;
    int copyCount(int index) const;

protected:
    void awake() override;

private:
    struct Copies {
        std::vector<Ref<SceneObject>> objects;
        std::vector<Ref<SceneObject>> spawnOrder;  // oldest first, for reuse without growth
    };
    SceneObject* makeCopy(int index);

    std::vector<Copies> copies_;
    bool warned_ = false;
};

}  // namespace longshot
