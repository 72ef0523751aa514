#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>

#include "platform/runtime/lifecycle.h"
#include "platform/runtime/scene.h"

namespace longshot {

namespace {

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
btQuaternion bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Vec3 glmv(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Quat glmq(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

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
constexpr int kAllGroups = kStatic | kDynamic | kKinematic | kTrigger | kBodyTrigger;
int maskOf(int group) {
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
constexpr float kTriggerTouch = 0.0f;
constexpr float kContactTouch = 0.005f;
// A cast that starts inside a volume reports it at fraction 0; such volumes are passed through.
constexpr float kStartInside = 1e-6f;

struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

Pose volumePose(const Volume& v) {
    const Transform& t = v.object().transform();
    return {t.transformPoint(v.center), t.rotation(), t.lossyScale()};
}

btTransform toBt(const Vec3& p, const Quat& q) { return btTransform(bt(q), bt(p)); }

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

}  // namespace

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
    btDefaultCollisionConfiguration config;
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

    void shapeKeyOf(const Volume& v, const Vec3& scale, std::vector<float>& out) {
        out.clear();
        v.shapeKey(out);
        out.insert(out.end(), {scale.x, scale.y, scale.z});
    }

    static std::unique_ptr<btCollisionShape> shapeOrEmpty(std::unique_ptr<btCollisionShape> s) {
        if (s) return s;
        return std::make_unique<btEmptyShape>();
    }

    void makeStandalone(Volume& v) {
        const Pose p = volumePose(v);
        v.shape_ = shapeOrEmpty(v.makeShape(p.scale, v.appliedTrigger_ || v.body_, v.mesh_));
        auto co = std::make_unique<btCollisionObject>();
        co->setCollisionShape(v.shape_.get());
        co->setWorldTransform(toBt(p.position, p.rotation));
        co->setUserPointer(&v);
        co->setUserIndex(kVolumeObject);
        co->setUserIndex2(queryBits(v));
        int flags = v.appliedTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        int group;
        const bool moving = v.body_ || v.moved_;
        if (moving) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            group = v.body_ ? (v.appliedTrigger_ ? kBodyTrigger : kKinematic) : (v.appliedTrigger_ ? kTrigger : kKinematic);
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            group = v.appliedTrigger_ ? kTrigger : kStatic;
        }
        co->setCollisionFlags(flags);
        world.addCollisionObject(co.get(), group, maskOf(group));
        co->forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        world.updateSingleAabb(co.get());
        v.collisionObject_ = std::move(co);
        v.childIndex_ = -1;
        v.placedPosition_ = p.position;
        v.placedRotation_ = p.rotation;
        shapeKeyOf(v, p.scale, v.key_);
    }

    // What casts filter on, kept on the Bullet object so that the broadphase need not visit the
    // volume: its layer and whether it is a trigger.
    static int queryBits(const Volume& v) { return (v.object().layer & 31) | (v.appliedTrigger_ ? 32 : 0); }

    void removeStandalone(Volume& v) {
        if (v.collisionObject_) world.removeCollisionObject(v.collisionObject_.get());
        v.collisionObject_.reset();
        v.shape_.reset();
        v.mesh_.reset();
    }

    // ---- bodies ------------------------------------------------------------------------------

    static Pose bodyPose(const Body& b) {
        const Transform& t = b.object().transform();
        return {t.position(), t.rotation(), Vec3(1)};
    }

    static btTransform childLocal(const Pose& body, const Pose& child) {
        const Quat inv = glm::inverse(body.rotation);
        return toBt(inv * (child.position - body.position), glm::normalize(inv * child.rotation));
    }

    void childrenKey(const Body& b, std::vector<float>& out) {
        out.clear();
        out.push_back(static_cast<float>(b.children_.size()));
        for (const Volume* v : b.children_) {
            v->shapeKey(out);
            const Vec3 s = v->object().transform().lossyScale();
            out.insert(out.end(), {s.x, s.y, s.z});
        }
    }

    void addRigid(Body& b, int group) { world.addRigidBody(b.rigidBody_.get(), group, maskOf(group)); }

    int bodyGroup(const Body& b) const {
        if (b.children_.empty()) return 0;  // nothing to touch with
        return b.appliedKinematic_ ? kKinematic : kDynamic;
    }

    // Rebuilds a body's compound from its children and applies its type and mass.
    void rebuildBody(Body& b) {
        btRigidBody& rb = *b.rigidBody_;
        if (rb.isInWorld()) world.removeRigidBody(&rb);

        const Pose bp = bodyPose(b);
        auto compound = std::make_unique<btCompoundShape>();
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        btVector3 inertia(0, 0, 0);
        const float mass = std::max(b.mass, 1e-4f);
        const float childMass = b.children_.empty() ? 0 : mass / static_cast<float>(b.children_.size());
        for (std::size_t i = 0; i < b.children_.size(); ++i) {
            Volume& v = *b.children_[i];
            const Pose vp = volumePose(v);
            v.mesh_.reset();
            auto shape = shapeOrEmpty(v.makeShape(vp.scale, true, v.mesh_));
            const btTransform local = childLocal(bp, vp);
            compound->addChildShape(local, shape.get());
            v.childIndex_ = static_cast<int>(i);
            // Each child's own inertia moved to the body's origin (axes kept; good enough for props).
            btVector3 own(0, 0, 0);
            if (shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE) shape->calculateLocalInertia(childMass, own);
            const btVector3 d = local.getOrigin();
            inertia += own + childMass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                                   d.x() * d.x() + d.y() * d.y());
            shapes.push_back(std::move(shape));
        }
        if (b.children_.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);

        // A body handed from its object to the simulation starts at rest: the speed Bullet derived
        // from the object's last jump is no speed the body ever had.
        const bool released = b.appliedKinematic_ && !b.isKinematic;
        b.appliedKinematic_ = b.isKinematic;
        b.appliedMass_ = b.mass;
        if (released) {
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        }
        rb.setCollisionShape(compound.get());
        b.shape_ = std::move(compound);
        b.childShapes_ = std::move(shapes);
        childrenKey(b, b.childKey_);

        int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (b.appliedKinematic_) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            rb.setMassProps(0, btVector3(0, 0, 0));
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            rb.setMassProps(mass, inertia);
        }
        rb.setCollisionFlags(flags);
        rb.updateInertiaTensor();
        applyGravityFlag(b);

        // Small fast bodies (bullets, shells) would pass through thin walls between two steps.
        if (!b.children_.empty()) {
            btVector3 lo, hi;
            b.shape_->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 ext = hi - lo;
            const float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
            rb.setCcdMotionThreshold(smallest * 0.5f);
            rb.setCcdSweptSphereRadius(smallest * 0.4f);
        }

        addRigid(b, bodyGroup(b));
        if (b.appliedKinematic_) rb.forceActivationState(DISABLE_DEACTIVATION);
        else if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }

    void applyGravityFlag(Body& b) {
        btRigidBody& rb = *b.rigidBody_;
        b.appliedGravity_ = b.useGravity;
        if (b.useGravity) {
            rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(world.getGravity());
        } else {
            rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(btVector3(0, 0, 0));
        }
    }

    // ---- placing volumes ---------------------------------------------------------------------

    void place(Volume& v) {
        Body* b = findBody(v);
        v.body_.reset(b);
        if (b && !v.appliedTrigger_) {
            b->children_.push_back(&v);
            rebuildBody(*b);
        } else {
            makeStandalone(v);
        }
        applyIgnoresOf(v);
    }

    void detach(Volume& v, bool rebuild = true) {
        if (v.collisionObject_) {
            removeStandalone(v);
        } else if (Body* b = v.body_.raw(); b && v.childIndex_ >= 0) {
            auto& c = b->children_;
            c.erase(std::remove(c.begin(), c.end(), &v), c.end());
            if (rebuild && b->rigidBody_) rebuildBody(*b);
        }
        v.childIndex_ = -1;
        v.body_.reset();
    }

    // ---- touching pairs ----------------------------------------------------------------------

    static Vec3 velocityOf(const Volume* v) {
        const Body* b = v ? v->body_.get() : nullptr;
        return b && b->rigidBody_ ? glmv(b->rigidBody_->getLinearVelocity()) : Vec3(0);
    }

    Contact contactFor(Volume& self, Volume& other, const std::vector<ContactPoint>* points, bool flip) {
        Contact c;
        c.thisVolume.reset(&self);
        c.volume.reset(&other);
        c.body.reset(other.body_.get());
        c.object.reset(&other.object());
        if (points) {
            c.points = *points;
            if (flip)
                for (auto& p : c.points) p.normal = -p.normal;
        }
        c.relativeVelocity = velocityOf(&other) - velocityOf(&self);
        return c;
    }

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
    void queuePair(Volume* a, Volume* b, bool trigger, bool begin, const std::vector<ContactPoint>* points) {
        queuePair(a, b, trigger, begin, points, [](Volume&) { return true; });
    }

    void reindexPairs() {
        pairIndex.clear();
        for (std::size_t i = 0; i < pairs.size(); ++i) pairIndex.emplace(pairs[i].key, i);
    }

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

    void endPairsOf(const Volume& v) {
        // Behaviours of an object on its way out hear nothing more.
        endPairsWhere([&](const PairState& p) { return p.key.a == &v || p.key.b == &v; },
                      [](Volume& side) { return !side.object().destroyPending() && !side.destroyed(); });
    }

    void collectTouching() {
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
                if (pt.getDistance() > (trigger ? kTriggerTouch : kContactTouch)) continue;
                if (!ignores.empty() && ignored(a, b)) continue;
                Vec3 normal = glmv(pt.m_normalWorldOnB);  // from b towards a
                if (std::less<const void*>()(b, a)) {
                    std::swap(a, b);
                    normal = -normal;
                }
                const PairKey key{a, b};
                auto [it, fresh] = currentIndex.emplace(key, current.size());
                if (fresh) current.push_back({key, trigger, {}});
                CurrentPair& cp = current[it->second];
                if (!trigger)
                    cp.points.push_back({glmv((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), normal,
                                         pt.getDistance()});
            }
        }
    }

    void comparePairs() {
        // Ends first, in the order the pairs began; then beginnings in the order Bullet lists them.
        for (const PairState& p : pairs) {
            if (currentIndex.count(p.key)) continue;
            if (p.a && p.b) queuePair(p.a.get(), p.b.get(), p.trigger, false, nullptr);
        }
        std::vector<PairState> next;
        next.reserve(current.size());
        for (const CurrentPair& c : current) {
            if (!pairIndex.count(c.key)) queuePair(c.key.a, c.key.b, c.trigger, true, &c.points);
            next.push_back({c.key, Ref<Volume>(c.key.a), Ref<Volume>(c.key.b), c.trigger});
        }
        pairs = std::move(next);
        reindexPairs();
    }

    // ---- delivery ----------------------------------------------------------------------------

    void flushIfIdle() {
        if (!inStep && !delivering) flush();
    }

    void flush() {
        if (delivering) return;
        delivering = true;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Notice n = std::move(pending[i]);
            deliver(n);
        }
        pending.clear();
        delivering = false;
    }

    static void deliverTo(SceneObject& target, const Notice& n) {
        if (target.destroyPending() || !target.activeInHierarchy()) return;
        std::vector<Ref<Component>> receivers;
        for (auto& c : target.components())
            if (c->isBehaviour()) receivers.emplace_back(c.get());
        for (auto& r : receivers) {
            Component* c = r.get();
            if (!c || c->destroyed() || !static_cast<Behaviour*>(c)->isActiveAndEnabled()) continue;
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

    void deliver(const Notice& n) {
        Volume* self = n.self.get();
        if (!self || !n.other) return;
        Ref<SceneObject> own(&self->object());
        Ref<SceneObject> bodyObject(self->body_ ? &self->body_->object() : nullptr);
        deliverTo(*own, n);
        if (bodyObject && bodyObject.get() != own.get()) deliverTo(*bodyObject, n);
    }

    // ---- ignores -----------------------------------------------------------------------------

    // Drops the Bullet pair of two carriers so that the filter can keep it from coming back.
    void dropBulletPair(const btCollisionObject* a, const btCollisionObject* b) {
        if (!a || !b || a == b || !a->getBroadphaseHandle() || !b->getBroadphaseHandle()) return;
        world.getPairCache()->removeOverlappingPair(const_cast<btBroadphaseProxy*>(a->getBroadphaseHandle()),
                                                   const_cast<btBroadphaseProxy*>(b->getBroadphaseHandle()), &dispatcher);
    }

    void applyIgnoresOf(const Volume& v) {
        for (const Ignore& i : ignores)
            if (i.a && i.b && (i.rawA == &v || i.rawB == &v)) dropBulletPair(carrier(*i.a), carrier(*i.b));
    }

    // Re-adds a volume's carrier so that the broadphase pairs it afresh.
    void refreshCarrier(Volume& v) {
        if (v.collisionObject_) {
            removeStandalone(v);
            const bool moved = v.moved_;
            Ref<Body> body = v.body_;
            v.moved_ = moved;
            v.body_ = body;
            makeStandalone(v);
        } else if (v.childIndex_ >= 0 && v.body_) {
            rebuildBody(*v.body_);
        }
    }

    // ---- per step ----------------------------------------------------------------------------

    void syncVolumes() {
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            Volume& v = *volumes[i];
            if (v.isTrigger != v.appliedTrigger_) {
                switchTrigger(v);
                continue;
            }
            if (!v.collisionObject_) continue;  // part of a body: the body looks after it
            v.collisionObject_->setUserIndex2(queryBits(v));
            const Pose p = volumePose(v);
            shapeKeyOf(v, p.scale, scratch);
            if (scratch != v.key_) {
                const Ref<Body> body = v.body_;
                removeStandalone(v);
                v.body_ = body;
                makeStandalone(v);
                applyIgnoresOf(v);
                continue;
            }
            if (p.position == v.placedPosition_ && p.rotation == v.placedRotation_) continue;
            if (!v.body_ && !v.moved_) {
                // A designer moves this static volume (a door, a trigger on a tween): from now on it
                // is handled as kinematic, so that it meets static bodies' neighbours correctly.
                removeStandalone(v);
                v.moved_ = true;
                makeStandalone(v);
                applyIgnoresOf(v);
                continue;
            }
            v.collisionObject_->setWorldTransform(toBt(p.position, p.rotation));
            world.updateSingleAabb(v.collisionObject_.get());
            v.placedPosition_ = p.position;
            v.placedRotation_ = p.rotation;
        }
    }

    void syncBodies() {
        for (Body* bp : bodies) {
            Body& b = *bp;
            btRigidBody& rb = *b.rigidBody_;
            childrenKey(b, scratch);
            if (b.isKinematic != b.appliedKinematic_ || b.mass != b.appliedMass_ || scratch != b.childKey_) {
                // Switching to kinematic, a new mass or a changed shape: rebuilt from the object's pose.
                if (b.isKinematic != b.appliedKinematic_ || scratch != b.childKey_) {
                    const Pose p = bodyPose(b);
                    rb.setWorldTransform(toBt(p.position, p.rotation));
                    rb.setInterpolationWorldTransform(rb.getWorldTransform());
                    b.writtenPosition_ = p.position;
                    b.writtenRotation_ = p.rotation;
                }
                rebuildBody(b);
                for (Volume* v : b.children_) applyIgnoresOf(*v);
            }
            if (b.useGravity != b.appliedGravity_) applyGravityFlag(b);

            const Pose p = bodyPose(b);
            // Children that moved against the body (animated hit boxes) move inside the compound.
            if (!b.children_.empty()) {
                bool movedChild = false;
                for (std::size_t i = 0; i < b.children_.size(); ++i) {
                    const btTransform local = childLocal(p, volumePose(*b.children_[i]));
                    if (!(local == b.shape_->getChildTransform(static_cast<int>(i)))) {
                        b.shape_->updateChildTransform(static_cast<int>(i), local, false);
                        movedChild = true;
                    }
                }
                if (movedChild) {
                    b.shape_->recalculateLocalAabb();
                    world.updateSingleAabb(&rb);
                }
            }

            if (b.appliedKinematic_) {
                // Bullet derives the kinematic velocity from the last pose and this one.
                rb.setWorldTransform(toBt(p.position, p.rotation));
                world.updateSingleAabb(&rb);
                b.pending_ = {};
                continue;
            }
            if (p.position != b.writtenPosition_ || p.rotation != b.writtenRotation_) {
                // Game code placed the object: the body jumps there and keeps its velocity.
                rb.setWorldTransform(toBt(p.position, p.rotation));
                rb.setInterpolationWorldTransform(rb.getWorldTransform());
                rb.activate(true);
                world.updateSingleAabb(&rb);
                b.writtenPosition_ = p.position;
                b.writtenRotation_ = p.rotation;
            }
        }
    }

    static void clampSpin(Body& b) {
        btRigidBody& rb = *b.rigidBody_;
        const float limit = std::max(0.0f, b.maxAngularVelocity);
        const btVector3 w = rb.getAngularVelocity();
        if (w.length2() > limit * limit) rb.setAngularVelocity(w * (limit / w.length()));
    }

    void applyForces(float dt) {
        for (Body* bp : bodies) {
            Body& b = *bp;
            if (b.appliedKinematic_) continue;
            btRigidBody& rb = *b.rigidBody_;
            Body::Pending& f = b.pending_;
            if (f.any) {
                const float mass = std::max(b.mass, 1e-4f);
                const Vec3 impulse = f.force * dt + f.accel * (mass * dt) + f.impulse + f.velocityChange * mass;
                rb.applyCentralImpulse(bt(impulse));
                rb.applyTorqueImpulse(bt(f.torque * dt + f.torqueImpulse));
                rb.setAngularVelocity(rb.getAngularVelocity() + bt(f.angularVelocityChange + f.angularAccel * dt));
                if (impulse != Vec3(0) || f.torque != Vec3(0) || f.torqueImpulse != Vec3(0) ||
                    f.angularVelocityChange != Vec3(0) || f.angularAccel != Vec3(0))
                    rb.activate(true);
                f = {};
            }
            if (!rb.isActive()) continue;
            if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + b.drag * dt)));
            if (b.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() * (1.0f / (1.0f + b.angularDrag * dt)));
            clampSpin(b);
        }
    }

    void writeBack() {
        for (Body* bp : bodies) {
            Body& b = *bp;
            if (b.appliedKinematic_) continue;
            btRigidBody& rb = *b.rigidBody_;
            clampSpin(b);
            if (!rb.isActive()) continue;
            const btTransform& t = rb.getWorldTransform();
            Transform& tr = b.object().transform();
            tr.setPosition(glmv(t.getOrigin()));
            tr.setRotation(glmq(t.getRotation()));
            b.writtenPosition_ = tr.position();
            b.writtenRotation_ = tr.rotation();
        }
    }

    void switchTrigger(Volume& v) {
        endPairsOf(v);
        detach(v);
        v.appliedTrigger_ = v.isTrigger;
        place(v);
    }
};

// ---- service ---------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::of(Engine& engine) {
    if (auto* s = engine.service<PhysicsWorld>()) return *s;
    return engine.addService(std::make_unique<PhysicsWorld>(engine));
}

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

PhysicsWorld::~PhysicsWorld() {
    // Bullet keeps raw pointers: every object leaves the world before the world goes.
    for (Volume* v : impl_->volumes) {
        impl_->removeStandalone(*v);
        v->world_ = nullptr;
        v->childIndex_ = -1;
        v->body_.reset();
    }
    for (Body* b : impl_->bodies) {
        if (b->rigidBody_ && b->rigidBody_->isInWorld()) impl_->world.removeRigidBody(b->rigidBody_.get());
        b->children_.clear();
        b->rigidBody_.reset();
        b->shape_.reset();
        b->childShapes_.clear();
        b->world_ = nullptr;
    }
    for (int i = impl_->world.getNumCollisionObjects() - 1; i >= 0; --i)
        impl_->world.removeCollisionObject(impl_->world.getCollisionObjectArray()[i]);
}

Vec3 PhysicsWorld::gravity() const { return glmv(impl_->world.getGravity()); }
void PhysicsWorld::setGravity(const Vec3& g) { impl_->world.setGravity(bt(g)); }

btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() { return impl_->world; }
std::size_t PhysicsWorld::volumeCount() const { return impl_->volumes.size(); }
std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::touchingPairCount() const { return impl_->pairs.size(); }

void PhysicsWorld::addVolume(Volume& v) {
    if (v.world_) return;
    v.world_ = this;
    v.appliedTrigger_ = v.isTrigger;
    v.moved_ = false;
    impl_->volumes.push_back(&v);
    impl_->place(v);
}

void PhysicsWorld::removeVolume(Volume& v) {
    if (v.world_ != this) return;
    impl_->endPairsOf(v);
    impl_->detach(v);
    auto& list = impl_->volumes;
    list.erase(std::remove(list.begin(), list.end(), &v), list.end());
    v.world_ = nullptr;
    impl_->flushIfIdle();
}

void PhysicsWorld::switchTrigger(Volume& v) {
    if (v.world_ != this) return;
    impl_->switchTrigger(v);
    impl_->flushIfIdle();
}

void PhysicsWorld::addBody(Body& b) {
    if (b.world_) return;
    Impl& im = *impl_;
    b.world_ = this;
    const Pose p = Impl::bodyPose(b);
    b.shape_ = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(std::max(b.mass, 1e-4f), nullptr, b.shape_.get());
    info.m_startWorldTransform = toBt(p.position, p.rotation);
    info.m_friction = 0.5f;
    info.m_restitution = 0.0f;
    b.rigidBody_ = std::make_unique<btRigidBody>(info);
    btRigidBody& rb = *b.rigidBody_;
    rb.setUserPointer(&b);
    rb.setUserIndex(kBodyObject);
    rb.setDamping(0, 0);  // drag is ours, applied per step
    rb.setLinearVelocity(bt(b.storedVelocity_));
    rb.setAngularVelocity(bt(b.storedAngularVelocity_));
    b.writtenPosition_ = p.position;
    b.writtenRotation_ = p.rotation;
    b.children_.clear();
    im.bodies.push_back(&b);

    // The body takes over the volumes below it that had no nearer body.
    std::vector<Volume*> claimed;
    for (Volume* v : im.volumes)
        if (im.findBody(*v) == &b && v->body_.raw() != &b) claimed.push_back(v);
    for (Volume* v : claimed) {
        im.detach(*v, true);
        v->body_.reset(&b);
        v->moved_ = false;
        if (v->appliedTrigger_) {
            im.makeStandalone(*v);
        } else {
            b.children_.push_back(v);
        }
    }
    im.rebuildBody(b);
    for (Volume* v : claimed) im.applyIgnoresOf(*v);
}

void PhysicsWorld::removeBody(Body& b) {
    if (b.world_ != this) return;
    Impl& im = *impl_;
    if (b.rigidBody_) {
        b.storedVelocity_ = glmv(b.rigidBody_->getLinearVelocity());
        b.storedAngularVelocity_ = glmv(b.rigidBody_->getAngularVelocity());
        if (b.rigidBody_->isInWorld()) im.world.removeRigidBody(b.rigidBody_.get());
    }
    b.world_ = nullptr;
    std::vector<Volume*> orphans;
    for (Volume* v : im.volumes)
        if (v->body_.raw() == &b) orphans.push_back(v);
    for (Volume* v : orphans) {
        if (v->collisionObject_) im.removeStandalone(*v);
        v->childIndex_ = -1;
        v->body_.reset();
    }
    b.children_.clear();
    auto& list = im.bodies;
    list.erase(std::remove(list.begin(), list.end(), &b), list.end());
    // Its volumes stay where they are: static, or part of a body further up.
    for (Volume* v : orphans) im.place(*v);
    b.rigidBody_.reset();
    b.shape_.reset();
    b.childShapes_.clear();
}

void PhysicsWorld::ignoreCollision(Volume& a, Volume& b, bool ignore) {
    Impl& im = *impl_;
    if (&a == &b) return;
    auto& list = im.ignores;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Impl::Ignore& i) { return !i.a || !i.b; }), list.end());
    const bool present = im.ignored(&a, &b);
    if (ignore && !present) {
        list.push_back({Ref<Volume>(&a), Ref<Volume>(&b), &a, &b});
        im.dropBulletPair(Impl::carrier(a), Impl::carrier(b));
        im.endPairsWhere(
            [&](const Impl::PairState& p) { return (p.key.a == &a && p.key.b == &b) || (p.key.a == &b && p.key.b == &a); },
            [](Volume&) { return true; });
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

void PhysicsWorld::syncTransforms() {
    Impl& im = *impl_;
    const bool outer = im.inStep;
    im.inStep = true;
    im.syncVolumes();
    im.syncBodies();
    im.inStep = outer;
    im.flushIfIdle();
}

void PhysicsWorld::fixedStep(Engine&, float dt) {
    Impl& im = *impl_;
    if (dt <= 0) return;
    im.inStep = true;
    im.syncVolumes();
    im.syncBodies();
    im.applyForces(dt);
    // One step of exactly dt: a shrunk fixed step in slow motion stays exact.
    im.world.stepSimulation(dt, 0, dt);
    im.writeBack();
    im.collectTouching();
    im.comparePairs();
    im.inStep = false;
    im.flush();
}

void PhysicsWorld::sceneUnloading(Engine&, Scene& scene) {
    Impl& im = *impl_;
    auto inScene = [&](const Volume* v) { return v && v->object().scene() == &scene; };
    // Pairs with the scene's volumes end; only the survivors (persistent objects) hear of it.
    im.endPairsWhere([&](const Impl::PairState& p) { return !p.a || !p.b || inScene(p.a.get()) || inScene(p.b.get()); },
                     [&](Volume& side) { return !inScene(&side); });
    im.flushIfIdle();
}

void PhysicsWorld::componentDestroyed(Engine&, Component& c) {
    Impl& im = *impl_;
    if (auto* v = dynamic_cast<Volume*>(&c)) {
        if (v->world_ == this) removeVolume(*v);
        auto& list = im.ignores;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Impl::Ignore& i) { return i.rawA == v || i.rawB == v; }),
                   list.end());
    } else if (auto* b = dynamic_cast<Body*>(&c)) {
        if (b->world_ == this) removeBody(*b);
    }
}

// ---- queries ---------------------------------------------------------------------------------

namespace {

bool accepts(const Volume& v, LayerMask mask, QueryTriggers triggers) {
    if (!(mask & layerBit(v.object().layer))) return false;
    return triggers == QueryTriggers::Hit || !v.appliedTrigger_;
}

bool proxyMayHit(const btBroadphaseProxy* proxy, LayerMask mask, QueryTriggers triggers) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kVolumeObject) {
        // The layer noted at the last step lets most candidates through without a visit; a layer
        // changed since then is read from the object. Hits are checked on the live values anyway.
        const int bits = o->getUserIndex2();
        if (triggers == QueryTriggers::Ignore && (bits & 32)) return false;
        if (mask & layerBit(bits & 31)) return true;
        return accepts(*static_cast<const Volume*>(o->getUserPointer()), mask, triggers);
    }
    if (o->getUserIndex() == kBodyObject) return !static_cast<const Body*>(o->getUserPointer())->children_.empty();
    return false;
}

struct RayHitRaw {
    Volume* volume;
    float fraction;
    btVector3 normal;
};

struct RayCollector : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    QueryTriggers triggers;
    bool all;
    std::vector<RayHitRaw> hits;

    RayCollector(LayerMask m, QueryTriggers t, bool everyHit) : mask(m), triggers(t), all(everyHit) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxyMayHit(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Volume* v = PhysicsWorld::Impl::volumeOf(r.m_collisionObject, child);
        if (!v || r.m_hitFraction <= kStartInside || !accepts(*v, mask, triggers)) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        m_collisionObject = r.m_collisionObject;
        if (all) {
            hits.push_back({v, r.m_hitFraction, n});
            return m_closestHitFraction;
        }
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
    h.normal = len > 0 ? glmv(normal / len) : Vec3(0);
    h.distance = distance;
    h.volume.reset(&v);
    h.object.reset(&v.object());
    h.tag = v.object().tag;
    h.layer = v.object().layer;
    h.body.reset(v.body_.get());
    return h;
}

bool castSetUp(const Vec3& direction, float& maxDistance, Vec3& dir) {
    const float len = glm::length(direction);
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
        if (std::find(seen.begin(), seen.end(), r.volume) != seen.end()) continue;
        seen.push_back(r.volume);
        out.push_back(makeHit(*r.volume, origin + dir * (maxDistance * r.fraction), r.normal, maxDistance * r.fraction));
    }
    return out;
}

std::optional<RaycastHit> PhysicsWorld::linecast(const Vec3& from, const Vec3& to, LayerMask mask, QueryTriggers triggers) {
    const float len = glm::length(to - from);
    if (!(len > 1e-12f)) return std::nullopt;
    return raycast(from, to - from, len, mask, triggers);
}

namespace {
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
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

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
        if (cp.getDistance() > 0) return 0;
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
    return makeHit(*cb.volume, glmv(cb.point), cb.normal, maxDistance * cb.m_closestHitFraction);
}

std::vector<Volume*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, LayerMask mask, QueryTriggers triggers) {
    if (mask == 0 || !(radius > 0)) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), bt(centre)));
    OverlapCollector cb(&probe, mask, triggers);
    impl_->world.contactTest(&probe, cb);
    return std::move(cb.found);
}

}  // namespace longshot
