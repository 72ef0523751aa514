// Touching pairs: which volumes touch after a step, the trigger and contact notices that a
// change sends, their delivery to behaviours, and pairs that are ignored.
#include <algorithm>

#include "platform/physics/physics_impl.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/scene.h"

namespace longshot {

// A missing volume, or one without a simulated body, counts as standing still.
Vec3 PhysicsWorld::Impl::velocityOf(const Volume* v) {
    const Body* b = v ? v->body_.get() : nullptr;
    return b && b->rigidBody_ ? glmv(b->rigidBody_->getLinearVelocity()) : Vec3(0);
}

// Describes the touch as self sees it. Ending pairs pass no points, so their contact carries only
// the two sides and the velocity.
Contact PhysicsWorld::Impl::contactFor(Volume& self, Volume& other, const std::vector<ContactPoint>* points, bool flip) {
    Contact c;
    c.thisVolume.reset(&self);
    c.volume.reset(&other);
    c.body.reset(other.body_.get());
    c.object.reset(&other.object());
    if (points) {
        c.points = *points;
        // The gathered normals point towards key.a; the receiver on the b side gets them reversed,
        // so that for either side they point towards itself.
        if (flip)
            for (auto& p : c.points) p.normal = -p.normal;
    }
    // This is the other's motion seen from self: running at (3, 0, 0) into a wall gives (-3, 0,
    // 0).
    c.relativeVelocity = velocityOf(&other) - velocityOf(&self);
    return c;
}

void PhysicsWorld::Impl::queuePair(Volume* a, Volume* b, bool trigger, bool begin, const std::vector<ContactPoint>* points) {
    queuePair(a, b, trigger, begin, points, [](Volume&) { return true; });
}

// The index maps a key to a position in pairs, so it must be rebuilt whenever that list is
// replaced.
void PhysicsWorld::Impl::reindexPairs() {
    pairIndex.clear();
    for (std::size_t i = 0; i < pairs.size(); ++i) pairIndex.emplace(pairs[i].key, i);
}

void PhysicsWorld::Impl::endPairsOf(const Volume& v) {
    // Behaviours of an object on its way out hear nothing more.
    endPairsWhere([&](const PairState& p) { return p.key.a == &v || p.key.b == &v; },
                  [](Volume& side) { return !side.object().destroyPending() && !side.destroyed(); });
}

// Rebuilds the touching pairs from Bullet's manifolds. Two volumes may share several contact
// points, and a body's manifold may involve several of its volumes, so points are grouped by
// volume pair and not by manifold.
void PhysicsWorld::Impl::collectTouching() {
    current.clear();
    currentIndex.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Volume* a = volumeOf(o0, pt.m_index0);
            Volume* b = volumeOf(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            const bool trigger = a->appliedTrigger_ || b->appliedTrigger_;
            // Bullet keeps points of shapes that are merely close, with a positive distance. At
            // 0.003 a solid pair still touches, but a trigger pair does not.
            if (pt.getDistance() > (trigger ? kTriggerTouch : kContactTouch)) continue;
            if (!ignores.empty() && ignored(a, b)) continue;
            Vec3 normal = glmv(pt.m_normalWorldOnB);  // from b towards a
            // Ordering by address gives a pair the same key whichever way Bullet lists it, which
            // the lookup against the last step relies on. std::less orders unrelated pointers,
            // where a plain comparison promises nothing.
            if (std::less<const void*>()(b, a)) {
                std::swap(a, b);
                normal = -normal;
            }
            const PairKey key{a, b};
            // For a known key emplace changes nothing and returns the existing slot; for a new one
            // the slot is the position that the following push fills.
            auto [it, fresh] = currentIndex.emplace(key, current.size());
            if (fresh) current.push_back({key, trigger, {}});
            CurrentPair& cp = current[it->second];
            // Trigger pairs only need to exist, so they store no points. A solid point lies midway
            // between the two surfaces.
            if (!trigger)
                cp.points.push_back({glmv((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), normal,
                                     pt.getDistance()});
        }
    }
}

// Turns the difference between the last step's pairs and the current ones into notices. With AB
// and AC before and AC and CD now, AB ends, CD begins and AC stays silent.
void PhysicsWorld::Impl::comparePairs() {
    // Ends first, in the order the pairs began; then beginnings in the order Bullet lists them.
    for (const PairState& p : pairs) {
        if (currentIndex.count(p.key)) continue;
        // A pair with an empty reference on either side lapses without a notice.
        if (p.a && p.b) queuePair(p.a.get(), p.b.get(), p.trigger, false, nullptr);
    }
    std::vector<PairState> next;
    next.reserve(current.size());
    for (const CurrentPair& c : current) {
        if (!pairIndex.count(c.key)) queuePair(c.key.a, c.key.b, c.trigger, true, &c.points);
        next.push_back({c.key, Ref<Volume>(c.key.a), Ref<Volume>(c.key.b), c.trigger});
    }
    // Replaced only after the loop, since the test for new pairs still looks in the index of the
    // old list.
    pairs = std::move(next);
    reindexPairs();
}

void PhysicsWorld::Impl::flushIfIdle() {
    if (!inStep && !delivering) flush();
}

void PhysicsWorld::Impl::flush() {
    if (delivering) return;
    delivering = true;
    // Handlers may queue further notices, for instance through ignoreCollision. The size is read
    // afresh each round, so those go out in this same flush, and the delivering flag stops a
    // nested one.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Moved out first, because a handler that queues a notice can make the vector reallocate
        // under a reference.
        Notice n = std::move(pending[i]);
        deliver(n);
    }
    pending.clear();
    delivering = false;
}

void PhysicsWorld::Impl::deliverTo(SceneObject& target, const Notice& n) {
    if (target.destroyPending() || !target.activeInHierarchy()) return;
    // Handlers may add, remove or destroy components, so the receivers are noted beforehand and
    // each is checked again just before its turn.
    std::vector<Ref<Component>> receivers;
    for (auto& c : target.components())
        if (c->isBehaviour()) receivers.emplace_back(c.get());
    for (auto& r : receivers) {
        Component* c = r.get();
        if (!c || c->destroyed() || !static_cast<Behaviour*>(c)->isActiveAndEnabled()) continue;
        // Looked up for each receiver, as an earlier one may have destroyed the other volume.
        Volume* other = n.other.get();
        if (!other) return;
        switch (n.kind) {
            case NoticeKind::TriggerEnter: Lifecycle::triggerEnter(*c, *other); break;
            case NoticeKind::TriggerExit: Lifecycle::triggerExit(*c, *other); break;
            case NoticeKind::ContactStart: Lifecycle::contactStart(*c, n.contact); break;
            case NoticeKind::ContactEnd: Lifecycle::contactEnd(*c, n.contact); break;
        }
    }
}

void PhysicsWorld::Impl::deliver(const Notice& n) {
    Volume* self = n.self.get();
    if (!self || !n.other) return;
    Ref<SceneObject> own(&self->object());
    // Both targets are fixed before the first delivery, whose handlers could change the volume's
    // body. A volume on a child object is heard there and on the body's object; when both are the
    // same object it hears once.
    Ref<SceneObject> bodyObject(self->body_ ? &self->body_->object() : nullptr);
    deliverTo(*own, n);
    if (bodyObject && bodyObject.get() != own.get()) deliverTo(*bodyObject, n);
}

// Drops the Bullet pair of two carriers so that the filter can keep it from coming back.
void PhysicsWorld::Impl::dropBulletPair(const btCollisionObject* a, const btCollisionObject* b) {
    // A carrier without a broadphase handle is not in the world and has no pair to drop.
    if (!a || !b || a == b || !a->getBroadphaseHandle() || !b->getBroadphaseHandle()) return;
    world.getPairCache()->removeOverlappingPair(const_cast<btBroadphaseProxy*>(a->getBroadphaseHandle()),
                                               const_cast<btBroadphaseProxy*>(b->getBroadphaseHandle()), &dispatcher);
}

void PhysicsWorld::Impl::applyIgnoresOf(const Volume& v) {
    for (const Ignore& i : ignores)
        if (i.a && i.b && (i.rawA == &v || i.rawB == &v)) dropBulletPair(carrier(*i.a), carrier(*i.b));
}

// Re-adds a volume's carrier so that the broadphase pairs it afresh.
void PhysicsWorld::Impl::refreshCarrier(Volume& v) {
    if (v.collisionObject_) {
        removeStandalone(v);
        const bool moved = v.moved_;
        Ref<Body> body = v.body_;
        v.moved_ = moved;
        v.body_ = body;
        makeStandalone(v);
    } else if (v.childIndex_ >= 0 && v.body_) {
        // A volume inside a compound has no Bullet object of its own, so its whole body is
        // rebuilt.
        rebuildBody(*v.body_);
    }
}

// ---- the service's side -----------------------------------------------------------------------

void PhysicsWorld::ignoreCollision(Volume& a, Volume& b, bool ignore) {
    Impl& im = *impl_;
    if (&a == &b) return;
    auto& list = im.ignores;
    // Entries with a vanished volume go first: the lookup compares raw addresses, and a new volume
    // could sit at an old one.
    list.erase(std::remove_if(list.begin(), list.end(), [](const Impl::Ignore& i) { return !i.a || !i.b; }), list.end());
    const bool present = im.ignored(&a, &b);
    if (ignore && !present) {
        // The entry must be listed before the Bullet pair is dropped, because the filter consults
        // this list when the pair tries to form again.
        list.push_back({Ref<Volume>(&a), Ref<Volume>(&b), &a, &b});
        im.dropBulletPair(Impl::carrier(a), Impl::carrier(b));
        im.endPairsWhere(
            [&](const Impl::PairState& p) { return (p.key.a == &a && p.key.b == &b) || (p.key.a == &b && p.key.b == &a); },
            [](Volume&) { return true; });
        // Outside a step or a delivery the end notices go out before this call returns; otherwise
        // they wait in the queue.
        im.flushIfIdle();
    } else if (!ignore && present) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Impl::Ignore& i) {
                                      return (i.rawA == &a && i.rawB == &b) || (i.rawA == &b && i.rawB == &a);
                                  }),
                   list.end());
        // Already overlapping carriers would not pair again until one of them moves.
        if (a.world_ == this) im.refreshCarrier(a);
        if (b.world_ == this) im.refreshCarrier(b);
    }
}

bool PhysicsWorld::collisionIgnored(const Volume& a, const Volume& b) const { return impl_->ignored(&a, &b); }

}  // namespace longshot
