#pragma once
// The inside of the physics service, shared by its files:
//   physics_world.cpp    the service: creation, the fixed step, the engine's hooks
//   physics_sync.cpp     keeping Bullet in step with the scene: volumes, bodies, forces, poses
//   physics_pairs.cpp    touching pairs: trigger and contact notices, their delivery, ignores
//   physics_queries.cpp  ray, sphere and line casts, sphere overlaps
// Only the physics library includes it.
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"

namespace longshot {

namespace physics_detail {

inline btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 glmv(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat glmq(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// What a Bullet collision object stands for (its user index); its user pointer is the volume or body.
enum ObjectKind { kVolumeObject = 1, kBodyObject = 2 };

// Which Bullet objects may pair. Static volumes meet only what moves; kinematic things meet dynamic
// bodies and triggers; triggers without a body meet anything that has one.
enum Group : int {
    kStatic = 1 << 0,
    kDynamic = 1 << 1,
    kKinematic = 1 << 2,       // kinematic bodies and static volumes that their objects move
    kTrigger = 1 << 3,         // trigger volumes without a body
    kBodyTrigger = 1 << 4,     // trigger volumes under a body
};
inline constexpr int kAllGroups = kStatic | kDynamic | kKinematic | kTrigger | kBodyTrigger;
inline int maskOf(int group) {
    switch (group) {
        case kStatic: return kDynamic | kBodyTrigger;
        case kDynamic: return kAllGroups;
        case kKinematic: return kDynamic | kTrigger | kBodyTrigger;
        case kTrigger: return kDynamic | kKinematic | kBodyTrigger;
        case kBodyTrigger: return kAllGroups;
        default: return 0;
    }
}

// Contact points further apart than this do not count as touching. Solid pairs get a little slack
// so that a body resting on the ground does not flicker between touching and not.
inline constexpr float kTriggerTouch = 0.0f;
inline constexpr float kContactTouch = 0.005f;
// A cast that starts inside a volume reports it at fraction 0; such volumes are passed through.
inline constexpr float kStartInside = 1e-6f;

struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

inline Pose volumePose(const Volume& v) {
    const Transform& t = v.object().transform();
    return {t.transformPoint(v.center), t.rotation(), t.lossyScale()};
}

inline btTransform toBt(const Vec3& p, const Quat& q) { return btTransform(bt(q), bt(p)); }

struct PairKey {
    Volume* a;
    Volume* b;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    std::size_t operator()(const PairKey& k) const {
        return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
    }
};

enum class NoticeKind { TriggerEnter, TriggerExit, ContactStart, ContactEnd };

struct Notice {
    NoticeKind kind;
    Ref<Volume> self;
    Ref<Volume> other;
    Contact contact;
};

}  // namespace physics_detail

using namespace physics_detail;

struct PhysicsWorld::Impl {
    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
                return false;
            return impl->mayPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                 static_cast<const btCollisionObject*>(p1->m_clientObject));
        }
    };

    struct PairState {
        PairKey key;
        Ref<Volume> a, b;
        bool trigger = false;
    };
    struct CurrentPair {
        PairKey key;
        bool trigger = false;
        std::vector<ContactPoint> points;  // normals point towards key.a
    };
    struct Ignore {
        Ref<Volume> a, b;
        Volume* rawA;
        Volume* rawB;
    };

    Engine& engine;
    // Pools for a mission's contacts: a quarter of the library's default (which fills 3.6 MB up
    // front); past them contacts are allocated one by one, as the library does by default.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 1024;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
        return info;
    }
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;

    std::vector<Volume*> volumes;
    std::vector<Body*> bodies;
    std::vector<PairState> pairs;
    std::unordered_map<PairKey, std::size_t, PairKeyHash> pairIndex;
    std::vector<CurrentPair> current;
    std::unordered_map<PairKey, std::size_t, PairKeyHash> currentIndex;
    std::vector<Ignore> ignores;
    std::vector<Notice> pending;
    bool inStep = false;
    bool delivering = false;
    std::vector<float> scratch;

    explicit Impl(Engine& e) : engine(e) {
        filter.impl = this;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Static volumes are kept asleep and their bounds are refreshed only when they move.
        world.setForceUpdateAllAabbs(false);
    }

    // ---- identity ----------------------------------------------------------------------------

    static Volume* volumeOf(const btCollisionObject* o, int childIndex) {
        if (!o) return nullptr;
        if (o->getUserIndex() == kVolumeObject) return static_cast<Volume*>(o->getUserPointer());
        if (o->getUserIndex() == kBodyObject) {
            auto* b = static_cast<Body*>(o->getUserPointer());
            if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < b->children_.size()) return b->children_[childIndex];
            if (b->children_.size() == 1) return b->children_[0];
        }
        return nullptr;
    }

    // The Bullet object that carries a volume.
    static const btCollisionObject* carrier(const Volume& v) {
        if (v.collisionObject_) return v.collisionObject_.get();
        if (v.childIndex_ >= 0 && v.body_) return v.body_->rigidBody_.get();
        return nullptr;
    }

    bool ignored(const Volume* a, const Volume* b) const {
        for (const Ignore& i : ignores)
            if ((i.rawA == a && i.rawB == b) || (i.rawA == b && i.rawB == a)) return true;
        return false;
    }

    bool mayPair(const btCollisionObject* o0, const btCollisionObject* o1) const {
        // A body's own trigger volumes never report the body itself.
        auto bodyOf = [](const btCollisionObject* o) -> const Body* {
            if (o->getUserIndex() == kBodyObject) return static_cast<const Body*>(o->getUserPointer());
            if (o->getUserIndex() == kVolumeObject) return static_cast<const Volume*>(o->getUserPointer())->body_.raw();
            return nullptr;
        };
        const Body* b0 = bodyOf(o0);
        if (b0 && b0 == bodyOf(o1)) return false;
        for (const Ignore& i : ignores) {
            if (!i.a || !i.b) continue;
            const btCollisionObject* ca = carrier(*i.a);
            const btCollisionObject* cb = carrier(*i.b);
            if ((ca == o0 && cb == o1) || (ca == o1 && cb == o0)) return false;
        }
        return true;
    }

    Body* findBody(const Volume& v) const {
        for (const SceneObject* o = &v.object(); o; o = o->parent())
            for (Body* b : o->getComponents<Body>())
                if (b->world_ && b->isActiveAndEnabled()) return b;
        return nullptr;
    }

    // ---- volumes on their own ----------------------------------------------------------------

    void shapeKeyOf(const Volume& v, const Vec3& scale, std::vector<float>& out);
    static std::unique_ptr<btCollisionShape> shapeOrEmpty(std::unique_ptr<btCollisionShape> s);
    void makeStandalone(Volume& v);
    static int queryBits(const Volume& v);
    void removeStandalone(Volume& v);

    // ---- bodies ------------------------------------------------------------------------------

    static Pose bodyPose(const Body& b);
    static btTransform childLocal(const Pose& body, const Pose& child);
    void childrenKey(const Body& b, std::vector<float>& out);
    void addRigid(Body& b, int group);
    int bodyGroup(const Body& b) const;
    void rebuildBody(Body& b);
    void applyGravityFlag(Body& b);

    // ---- placing volumes ---------------------------------------------------------------------

    void place(Volume& v);
    void detach(Volume& v, bool rebuild = true);

    // ---- touching pairs ----------------------------------------------------------------------

    static Vec3 velocityOf(const Volume* v);
    Contact contactFor(Volume& self, Volume& other, const std::vector<ContactPoint>* points, bool flip);
    // Queues the notices of one pair for both sides (or only the sides that `wanted` accepts).
    template <class Wanted>
    void queuePair(Volume* a, Volume* b, bool trigger, bool begin, const std::vector<ContactPoint>* points, Wanted wanted) {
        for (int side = 0; side < 2; ++side) {
            Volume* self = side == 0 ? a : b;
            Volume* other = side == 0 ? b : a;
            if (!wanted(*self)) continue;
            Notice n;
            n.self.reset(self);
            n.other.reset(other);
            if (trigger) {
                n.kind = begin ? NoticeKind::TriggerEnter : NoticeKind::TriggerExit;
            } else {
                n.kind = begin ? NoticeKind::ContactStart : NoticeKind::ContactEnd;
                n.contact = contactFor(*self, *other, points, side == 1);
            }
            pending.push_back(std::move(n));
        }
    }
    void queuePair(Volume* a, Volume* b, bool trigger, bool begin, const std::vector<ContactPoint>* points);
    void reindexPairs();
    // Ends every pair that `pred` selects, with notices for the sides that `wanted` accepts.
    template <class Pred, class Wanted>
    void endPairsWhere(Pred pred, Wanted wanted) {
        bool changed = false;
        std::vector<PairState> kept;
        kept.reserve(pairs.size());
        for (PairState& p : pairs) {
            if (!pred(p)) {
                kept.push_back(std::move(p));
                continue;
            }
            changed = true;
            if (p.a && p.b) queuePair(p.a.get(), p.b.get(), p.trigger, false, nullptr, wanted);
        }
        if (!changed) return;
        pairs = std::move(kept);
        reindexPairs();
    }

    void endPairsOf(const Volume& v);
    void collectTouching();
    void comparePairs();

    // ---- delivery ----------------------------------------------------------------------------

    void flushIfIdle();
    void flush();
    static void deliverTo(SceneObject& target, const Notice& n);
    void deliver(const Notice& n);

    // ---- ignores -----------------------------------------------------------------------------

    void dropBulletPair(const btCollisionObject* a, const btCollisionObject* b);
    void applyIgnoresOf(const Volume& v);
    void refreshCarrier(Volume& v);

    // ---- per step ----------------------------------------------------------------------------

    void syncVolumes();
    void syncBodies();
    static void clampSpin(Body& b);
    void applyForces(float dt);
    void writeBack();
    void switchTrigger(Volume& v);
};

}  // namespace longshot
