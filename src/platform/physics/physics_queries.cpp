// Queries: ray, sphere and line casts and sphere overlaps against layer masks.
#include <algorithm>

#include "platform/physics/physics_impl.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/scene.h"

namespace longshot {

namespace {

// The final word on a candidate, read from the object's present layer and the volume's applied
// trigger state.
bool accepts(const Volume& v, LayerMask mask, QueryTriggers triggers) {
    if (!(mask & layerBit(v.object().layer))) return false;
    return triggers == QueryTriggers::Hit || !v.appliedTrigger_;
}

// Runs before any exact shape test and may let through too much, but the collectors call accepts
// again for each hit.
bool proxyMayHit(const btBroadphaseProxy* proxy, LayerMask mask, QueryTriggers triggers) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kVolumeObject) {
        // The layer noted at the last step lets most candidates through without a visit; a layer
        // changed since then is read from the object. Hits are checked on the live values anyway.
        const int bits = o->getUserIndex2();
        // The low five bits hold the layer and 32 marks a trigger: 37 is a trigger on layer 5,
        // rejected here when triggers are ignored.
        if (triggers == QueryTriggers::Ignore && (bits & 32)) return false;
        if (mask & layerBit(bits & 31)) return true;
        return accepts(*static_cast<const Volume*>(o->getUserPointer()), mask, triggers);
    }
    if (o->getUserIndex() == kBodyObject) {
        // A body is tested only when one of its volumes can count: a cast from inside the player's
        // own capsule (a layer the mask leaves out) must not pay for a penetration solve first.
        for (const Volume* v : static_cast<const Body*>(o->getUserPointer())->children_)
            if (accepts(*v, mask, triggers)) return true;
        return false;
    }
    return false;
}

struct RayHitRaw {
    Volume* volume;
    float fraction;
    btVector3 normal;
};

// Gathers ray hits in one of two ways: only the nearest, kept in hits[0], or every accepted one in
// the order Bullet finds them.
struct RayCollector : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    QueryTriggers triggers;
    bool all;
    std::vector<RayHitRaw> hits;

    RayCollector(LayerMask m, QueryTriggers t, bool everyHit) : mask(m), triggers(t), all(everyHit) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxyMayHit(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound this index names the child hit, which volumeOf turns into the volume. A
        // volume with its own Bullet object is found without it.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Volume* v = PhysicsWorld::Impl::volumeOf(r.m_collisionObject, child);
        // Returning the fraction unchanged makes Bullet carry on as if nothing was hit, so a
        // rejected volume does not hide those behind it.
        if (!v || r.m_hitFraction <= kStartInside || !accepts(*v, mask, triggers)) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        m_collisionObject = r.m_collisionObject;
        if (all) {
            hits.push_back({v, r.m_hitFraction, n});
            // The limit stays at the full length, otherwise hits beyond this one would be cut off.
            return m_closestHitFraction;
        }
        // Lowering the limit makes Bullet pass over anything further: after hits at 0.6 and then
        // 0.3, one at 0.5 no longer counts.
        m_closestHitFraction = r.m_hitFraction;
        if (hits.empty()) hits.push_back({v, r.m_hitFraction, n});
        else hits[0] = {v, r.m_hitFraction, n};
        return r.m_hitFraction;
    }
};

RaycastHit makeHit(Volume& v, const Vec3& point, const btVector3& normal, float distance) {
    RaycastHit h;
    h.point = point;
    const float len = normal.length();
    // A normal without length becomes a zero vector instead of being divided by zero.
    h.normal = len > 0 ? glmv(normal / len) : Vec3(0);
    h.distance = distance;
    h.volume.reset(&v);
    h.object.reset(&v.object());
    h.tag = v.object().tag;
    h.layer = v.object().layer;
    h.body.reset(v.body_.get());
    return h;
}

// Normalises the direction and caps the distance in place. Callers must use the capped value
// afterwards, since hit fractions are shares of it.
bool castSetUp(const Vec3& direction, float& maxDistance, Vec3& dir) {
    const float len = glm::length(direction);
    // Written as negations so that NaN fails too; a zero direction or a distance of zero or less
    // also ends the cast.
    if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
    dir = direction / len;
    if (!(maxDistance < PhysicsWorld::kMaxCastDistance)) maxDistance = PhysicsWorld::kMaxCastDistance;
    return true;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                LayerMask mask, QueryTriggers triggers) {
    Vec3 dir;
    if (mask == 0 || !castSetUp(direction, maxDistance, dir)) return std::nullopt;
    const Vec3 to = origin + dir * maxDistance;
    RayCollector cb(mask, triggers, false);
    impl_->world.rayTest(bt(origin), bt(to), cb);
    if (cb.hits.empty()) return std::nullopt;
    const RayHitRaw& r = cb.hits[0];
    // The fraction turns back into a distance along the ray: 0.25 of a 100 unit cast is a hit at
    // 25.
    return makeHit(*r.volume, origin + dir * (maxDistance * r.fraction), r.normal, maxDistance * r.fraction);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 LayerMask mask, QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    Vec3 dir;
    if (mask == 0 || !castSetUp(direction, maxDistance, dir)) return out;
    RayCollector cb(mask, triggers, true);
    impl_->world.rayTest(bt(origin), bt(origin + dir * maxDistance), cb);
    // One hit per volume (a triangle surface is crossed more than once), nearest first.
    std::stable_sort(cb.hits.begin(), cb.hits.end(), [](const RayHitRaw& a, const RayHitRaw& b) { return a.fraction < b.fraction; });
    std::vector<const Volume*> seen;
    for (const RayHitRaw& r : cb.hits) {
        // The hits are sorted by now, so the first one met for a volume is its nearest and later
        // crossings are skipped.
        if (std::find(seen.begin(), seen.end(), r.volume) != seen.end()) continue;
        seen.push_back(r.volume);
        out.push_back(makeHit(*r.volume, origin + dir * (maxDistance * r.fraction), r.normal, maxDistance * r.fraction));
    }
    return out;
}

std::optional<RaycastHit> PhysicsWorld::linecast(const Vec3& from, const Vec3& to, LayerMask mask, QueryTriggers triggers) {
    const float len = glm::length(to - from);
    if (!(len > 1e-12f)) return std::nullopt;
    // The difference need not have unit length, as raycast normalises it. A line longer than
    // kMaxCastDistance is cut to that length.
    return raycast(from, to - from, len, mask, triggers);
}

namespace {
// Keeps only the nearest accepted hit of a moving shape, narrowing the limit as the single-hit ray
// does.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    LayerMask mask;
    QueryTriggers triggers;
    Volume* volume = nullptr;
    btVector3 point, normal;

    SweepCollector(LayerMask m, QueryTriggers t) : mask(m), triggers(t) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxyMayHit(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Volume* v = PhysicsWorld::Impl::volumeOf(r.m_hitCollisionObject, child);
        if (!v || r.m_hitFraction <= kStartInside || !accepts(*v, mask, triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        volume = v;
        // Despite the field's name Bullet gives this point in world space, so unlike the normal it
        // needs no turning.
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Collects each volume that touches the probe once, however many contact points Bullet reports for
// it.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    LayerMask mask;
    QueryTriggers triggers;
    std::vector<Volume*> found;

    OverlapCollector(const btCollisionObject* p, LayerMask m, QueryTriggers t) : probe(p), mask(m), triggers(t) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != probe && proxyMayHit(proxy, mask, triggers);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // A positive distance is a gap between surfaces that are near but apart; zero or less is a
        // touch.
        if (cp.getDistance() > 0) return 0;
        // Bullet may hand over the two objects in either order, so the probe is recognised by
        // address and the child index is taken from the other side.
        const bool firstIsProbe = w0->getCollisionObject() == probe;
        Volume* v = PhysicsWorld::Impl::volumeOf(firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject(),
                                                 firstIsProbe ? i1 : i0);
        if (v && accepts(*v, mask, triggers) && std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
        return 0;
    }
};
}  // namespace

std::optional<RaycastHit> PhysicsWorld::sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                                   float maxDistance, LayerMask mask, QueryTriggers triggers) {
    Vec3 dir;
    if (mask == 0 || !(radius > 0) || !castSetUp(direction, maxDistance, dir)) return std::nullopt;
    btSphereShape sphere(radius);
    const btQuaternion none(0, 0, 0, 1);
    SweepCollector cb(mask, triggers);
    impl_->world.convexSweepTest(&sphere, btTransform(none, bt(origin)), btTransform(none, bt(origin + dir * maxDistance)), cb);
    if (!cb.volume) return std::nullopt;
    // The distance is how far the sphere's centre travels, not how far away the point is: a sphere
    // of radius 0.5 dropped from 10 above flat ground reports about 9.5, with the point on the
    // ground.
    return makeHit(*cb.volume, glmv(cb.point), cb.normal, maxDistance * cb.m_closestHitFraction);
}

std::vector<Volume*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, LayerMask mask, QueryTriggers triggers) {
    if (mask == 0 || !(radius > 0)) return {};
    btSphereShape sphere(radius);
    // The probe lives only for this call and is never added to the world, so it leaves no pairs or
    // notices behind.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), bt(centre)));
    OverlapCollector cb(&probe, mask, triggers);
    impl_->world.contactTest(&probe, cb);
    // The list is a member of the collector, so without the explicit move it would be copied. The
    // volumes in it are not owned by the caller.
    return std::move(cb.found);
}

}  // namespace longshot
