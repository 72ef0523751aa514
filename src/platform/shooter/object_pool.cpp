/*
 * Keeps, for each entry, a list of copies and the order in which they went out. awake fills the
 * lists through makeCopy; Spawn takes an inactive copy, makes another or takes back the oldest,
 * and activating it starts the lifetime timer in onEnable. There is no separate list of free
 * copies: a copy is free when its own active flag is off, so switching it off by other means than
 * ReturnToPool also frees it.
 */
#include "platform/shooter/object_pool.h"

#include <algorithm>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

void PooledObject::ReturnToPool() {
    // After an early return the lifetime timer may still be pending; it is stopped so that it
    // cannot fire on an object already returned.
    cancelInvoke(&PooledObject::ReturnToPool);
    object().setActive(false);
    if (ObjectPool* p = pool.get(); p && object().parent() != &p->object()) object().setParent(&p->object(), true);
}

void PooledObject::onEnable() {
    if (lifetime > 0) {
        // Each activation starts the time afresh, with one timer at most.
        cancelInvoke(&PooledObject::ReturnToPool);
        invoke(&PooledObject::ReturnToPool, lifetime);
    }
}

ObjectPool* ObjectPool::find(Engine& engine) { return engine.findFirst<ObjectPool>(); }

void ObjectPool::awake() {
    copies_.assign(entries.size(), {});
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (int n = 0; n < entries[i].count; ++n)
            if (!makeCopy(static_cast<int>(i))) break;
}

SceneObject* ObjectPool::makeCopy(int index) {
    SceneObject* tmpl = entries[static_cast<std::size_t>(index)].prefab.get();
    if (!tmpl) return nullptr;
    // Copied under an inactive holder, so the copy's components see nothing until it is spawned.
    SceneObject* holder = object().scene()->createObject("PoolHolder", &object());
    holder->setActive(false);
    SceneObject* copy = instantiate(*tmpl, holder);
    copy->name = tmpl->name;
    // Switched off itself before it leaves the inactive holder, otherwise it would come alive
    // under an active pool. The holder is destroyed only after the copy has moved out, so the copy
    // does not go with it.
    copy->setActive(false);
    copy->setParent(&object(), false);
    holder->destroy();
    auto* pooled = copy->getComponent<PooledObject>();
    if (!pooled) pooled = copy->addComponent<PooledObject>();
    pooled->poolIndex = index;
    pooled->pool = this;
    copies_[static_cast<std::size_t>(index)].objects.push_back(copy);
    return copy;
}

SceneObject* ObjectPool::Spawn(int index, const Vec3& position, const Quat& rotation) {
    // Entries added after awake get their list here, and their copies are made on demand.
    if (copies_.size() < entries.size()) copies_.resize(entries.size());
    if (index < 0 || index >= static_cast<int>(entries.size()) || !entries[static_cast<std::size_t>(index)].prefab) {
        // One flag serves the whole pool: after the first warning, further bad indices return null
        // silently.
        if (!warned_) log::warn("{}: no pooled object at index {}", describe(), index);
        warned_ = true;
        return nullptr;
    }
    Copies& c = copies_[static_cast<std::size_t>(index)];
    // Copies destroyed with whatever they were attached to are simply forgotten.
    std::erase_if(c.objects, [](const Ref<SceneObject>& r) { return !r || r->destroyPending(); });
    // Returned objects leave the order, so its front is the oldest one still out.
    std::erase_if(c.spawnOrder, [](const Ref<SceneObject>& r) { return !r || !r->activeSelf(); });

    SceneObject* pick = nullptr;
    for (auto& r : c.objects)
        if (!r->activeSelf()) {
            pick = r.get();
            break;
        }
    // Even without grow a copy is made when nothing is out to take back, as with a count of 0.
    if (!pick && (entries[static_cast<std::size_t>(index)].grow || c.spawnOrder.empty())) pick = makeCopy(index);
    if (!pick) {
        // With a count of 4, grow off and four copies out, the fifth call takes the first one
        // spawned. Going off and on again also restarts its lifetime.
        pick = c.spawnOrder.front().get();
        pick->setActive(false);  // reused: it starts over as if returned
    }
    std::erase_if(c.spawnOrder, [pick](const Ref<SceneObject>& r) { return r.get() == pick; });
    c.spawnOrder.push_back(pick);
    // Out in the world on its own: a pool that rides along (on the player's rig) must not drag
    // its bullets and shells with it.
    if (pick->parent()) pick->setParent(nullptr, false);
    // Placed before activation, so that code run by onEnable sees the new pose.
    pick->transform().setPosition(position);
    pick->transform().setRotation(rotation);
    pick->setActive(true);
    return pick;
}

void ObjectPool::ReturnAll() {
    for (auto& c : copies_)
        for (auto& r : c.objects)
            if (r && r->activeSelf()) {
                if (auto* p = r->getComponent<PooledObject>())
                    p->ReturnToPool();
                else
                    r->setActive(false);
            }
}

int ObjectPool::activeCount(int index) const {
    if (index < 0 || index >= static_cast<int>(copies_.size())) return 0;
    return static_cast<int>(std::count_if(copies_[static_cast<std::size_t>(index)].objects.begin(),
                                          copies_[static_cast<std::size_t>(index)].objects.end(),
                                          [](const Ref<SceneObject>& r) { return r && r->activeSelf(); }));
}

// Counts copies both in and out of use; destroyed ones drop out once their handle is empty.
int ObjectPool::copyCount(int index) const {
    if (index < 0 || index >= static_cast<int>(copies_.size())) return 0;
    return static_cast<int>(std::count_if(copies_[static_cast<std::size_t>(index)].objects.begin(),
                                          copies_[static_cast<std::size_t>(index)].objects.end(),
                                          [](const Ref<SceneObject>& r) { return bool(r); }));
}

LONGSHOT_REGISTER(PoolEntry) {
    registerRecord<PoolEntry>("PoolEntry")
        .field("prefab", &PoolEntry::prefab)
        .field("count", &PoolEntry::count)
        .field("grow", &PoolEntry::grow);
}

LONGSHOT_REGISTER(ObjectPool) {
    registerComponent<PooledObject, Behaviour>("PooledObject")
        .field("poolIndex", &PooledObject::poolIndex)
        .field("lifetime", &PooledObject::lifetime)
        .field("pool", &PooledObject::pool)
        .op("ReturnToPool", &PooledObject::ReturnToPool);
    registerComponent<ObjectPool, Behaviour>("ObjectPool")
        .field("entries", &ObjectPool::entries)
        .op("ReturnAll", &ObjectPool::ReturnAll);
}

}  // namespace longshot
