// Keeping Bullet in step with the scene: standalone volumes, bodies and their compounds,
// volumes placed under the nearest body, forces applied before a step and poses written back after.
#include <algorithm>

#include "platform/physics/physics_impl.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/scene.h"

namespace longshot {

// The key flattens the shape values and the scale into floats, so syncVolumes can spot an edit
// with one vector comparison. The scale belongs in it because it is baked into the Bullet shape
// and cannot be changed by moving the object.
void PhysicsWorld::Impl::shapeKeyOf(const Volume& v, const Vec3& scale, std::vector<float>& out) {
    out.clear();
    v.shapeKey(out);
    out.insert(out.end(), {scale.x, scale.y, scale.z});
}

// Callers can hand the result straight to Bullet without a null check. rebuildBody also relies on
// it to add exactly one compound child per volume, which keeps child indices equal to positions in
// children_.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::shapeOrEmpty(std::unique_ptr<btCollisionShape> s) {
    if (s) return s;
    return std::make_unique<btEmptyShape>();
}

// Gives a volume its own collision object, both for volumes without a body and for triggers below
// one. Set body_, moved_ and appliedTrigger_ before the call: they choose the flags and the
// collision group.
void PhysicsWorld::Impl::makeStandalone(Volume& v) {
    const Pose p = volumePose(v);
    v.shape_ = shapeOrEmpty(v.makeShape(p.scale, v.appliedTrigger_ || v.body_, v.mesh_));
    auto co = std::make_unique<btCollisionObject>();
    co->setCollisionShape(v.shape_.get());
    co->setWorldTransform(toBt(p.position, p.rotation));
    co->setUserPointer(&v);
    co->setUserIndex(kVolumeObject);
    // Layer 5 on a trigger packs to 5 | 32 = 37: the low five bits hold the layer, the next one
    // the trigger mark.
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
    // The pose and key describe what Bullet now holds. syncVolumes compares them exactly, so a
    // stale value here would cause needless work at the next sync.
    v.placedPosition_ = p.position;
    v.placedRotation_ = p.rotation;
    shapeKeyOf(v, p.scale, v.key_);
}

// What casts filter on, kept on the Bullet object so that the broadphase need not visit the
// volume: its layer and whether it is a trigger.
int PhysicsWorld::Impl::queryBits(const Volume& v) { return (v.object().layer & 31) | (v.appliedTrigger_ ? 32 : 0); }

// The object leaves the world before it is freed, because the world keeps a raw pointer to it. The
// shape goes after the object that points to it, and the mesh after the shape made with it.
void PhysicsWorld::Impl::removeStandalone(Volume& v) {
    if (v.collisionObject_) world.removeCollisionObject(v.collisionObject_.get());
    v.collisionObject_.reset();
    v.shape_.reset();
    v.mesh_.reset();
}

Pose PhysicsWorld::Impl::bodyPose(const Body& b) {
    const Transform& t = b.object().transform();
    return {t.position(), t.rotation(), Vec3(1)};
}

// Expresses the child's pose in the body's frame. With the body at (10,0,0) turned 90 degrees
// about y, a child at (10,0,-2) gets the local position (2,0,0). Normalizing keeps rounding in the
// product from reaching Bullet as a skewed rotation.
btTransform PhysicsWorld::Impl::childLocal(const Pose& body, const Pose& child) {
    const Quat inv = glm::inverse(body.rotation);
    return toBt(inv * (child.position - body.position), glm::normalize(inv * child.rotation));
}

// Child poses are left out on purpose of this key: syncBodies moves a child inside the existing
// compound, while a change of count, shape or scale needs a full rebuild.
void PhysicsWorld::Impl::childrenKey(const Body& b, std::vector<float>& out) {
    out.clear();
    out.push_back(static_cast<float>(b.children_.size()));
    for (const Volume* v : b.children_) {
        v->shapeKey(out);
        const Vec3 s = v->object().transform().lossyScale();
        out.insert(out.end(), {s.x, s.y, s.z});
    }
}

void PhysicsWorld::Impl::addRigid(Body& b, int group) { world.addRigidBody(b.rigidBody_.get(), group, maskOf(group)); }

int PhysicsWorld::Impl::bodyGroup(const Body& b) const {
    // Such a body is still added to the world, so gravity and forces can move it.
    if (b.children_.empty()) return 0;  // nothing to touch with
    return b.appliedKinematic_ ? kKinematic : kDynamic;
}

// Rebuilds a body's compound from its children and applies its type and mass.
void PhysicsWorld::Impl::rebuildBody(Body& b) {
    btRigidBody& rb = *b.rigidBody_;
    // Bullet takes the group and mask when a body is added, so the body leaves here and is added
    // again at the end. On the first call, from addBody, it is not in the world yet.
    if (rb.isInWorld()) world.removeRigidBody(&rb);

    const Pose bp = bodyPose(b);
    auto compound = std::make_unique<btCompoundShape>();
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    btVector3 inertia(0, 0, 0);
    // Bullet treats mass 0 as immovable, so a zero or negative mass is raised to a tiny positive
    // one.
    const float mass = std::max(b.mass, 1e-4f);
    // The mass is shared equally, whatever the sizes of the children: 6 over three volumes gives 2
    // each.
    const float childMass = b.children_.empty() ? 0 : mass / static_cast<float>(b.children_.size());
    for (std::size_t i = 0; i < b.children_.size(); ++i) {
        Volume& v = *b.children_[i];
        const Pose vp = volumePose(v);
        v.mesh_.reset();
        auto shape = shapeOrEmpty(v.makeShape(vp.scale, true, v.mesh_));
        const btTransform local = childLocal(bp, vp);
        compound->addChildShape(local, shape.get());
        // An index of zero or more is how detach recognises a volume that lives inside a compound.
        v.childIndex_ = static_cast<int>(i);
        // Each child's own inertia moved to the body's origin (axes kept; good enough for props).
        btVector3 own(0, 0, 0);
        // Bullet asserts when asked for the inertia of an empty shape, so such a child contributes
        // only its offset term.
        if (shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE) shape->calculateLocalInertia(childMass, own);
        const btVector3 d = local.getOrigin();
        // Parallel axis term: a child of mass 2 at (3,0,0) adds (0, 18, 18), nothing about x and 2
        // * 9 about the other two axes.
        inertia += own + childMass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                               d.x() * d.x() + d.y() * d.y());
        shapes.push_back(std::move(shape));
    }
    // Bullet reads a zero inertia as "cannot turn", so a body without volumes gets a small made-up
    // one: mass 10 gives 1 on each axis.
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
    // The rigid body is pointed at the new compound before the old one is freed by the next
    // assignment. The old child shapes go last, since a compound holds only raw pointers to its
    // children.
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
    // setMassProps with mass 0 marks the body static in Bullet. Writing the flags computed earlier
    // afterwards removes that mark and leaves the body kinematic.
    rb.setCollisionFlags(flags);
    rb.updateInertiaTensor();
    // Must follow setMassProps, because Bullet turns the gravity acceleration into a force using
    // the current mass.
    applyGravityFlag(b);

    // Small fast bodies (bullets, shells) would pass through thin walls between two steps.
    if (!b.children_.empty()) {
        btVector3 lo, hi;
        b.shape_->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 ext = hi - lo;
        // Extents of 0.2, 1 and 1 give a motion threshold of 0.1 and a swept radius of 0.08. The
        // floor of 0.01 keeps the threshold above zero, which Bullet would read as continuous
        // detection switched off.
        const float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
        rb.setCcdMotionThreshold(smallest * 0.5f);
        rb.setCcdSweptSphereRadius(smallest * 0.4f);
    }

    addRigid(b, bodyGroup(b));
    // A plain setActivationState cannot leave DISABLE_DEACTIVATION, so a body that turns dynamic
    // is forced back to active. Otherwise it could never fall asleep again.
    if (b.appliedKinematic_) rb.forceActivationState(DISABLE_DEACTIVATION);
    else if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
}

// Setting the gravity alone is not enough: Bullet overwrites it when the body is added or the
// world's gravity changes, unless BT_DISABLE_WORLD_GRAVITY is set.
void PhysicsWorld::Impl::applyGravityFlag(Body& b) {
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

// The volume must be detached already, or it could end up in children_ twice. A solid volume joins
// the body's compound. A trigger keeps its own object, because contact response is switched off
// per object and not per child, but it still remembers its body.
void PhysicsWorld::Impl::place(Volume& v) {
    Body* b = findBody(v);
    v.body_.reset(b);
    if (b && !v.appliedTrigger_) {
        b->children_.push_back(&v);
        rebuildBody(*b);
    } else {
        makeStandalone(v);
    }
    // Comes last because the Bullet object that stands for the volume may have just changed.
    applyIgnoresOf(v);
}

// Undoes place for either form of the volume. With rebuild false, the body's compound still
// contains the child's shape until the next rebuildBody.
void PhysicsWorld::Impl::detach(Volume& v, bool rebuild) {
    if (v.collisionObject_) {
        removeStandalone(v);
    } else if (Body* b = v.body_.raw(); b && v.childIndex_ >= 0) {
        auto& c = b->children_;
        c.erase(std::remove(c.begin(), c.end(), &v), c.end());
        // Erasing a child shifts the ones behind it, and the rebuild renumbers their childIndex_.
        if (rebuild && b->rigidBody_) rebuildBody(*b);
    }
    v.childIndex_ = -1;
    v.body_.reset();
}

void PhysicsWorld::Impl::syncVolumes() {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        Volume& v = *volumes[i];
        if (v.isTrigger != v.appliedTrigger_) {
            switchTrigger(v);
            continue;
        }
        if (!v.collisionObject_) continue;  // part of a body: the body looks after it
        // Refreshed at each sync, so a changed layer reaches the casts without a rebuild.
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
            // Set between removal and creation, because makeStandalone reads it. It stays set, so
            // later moves take the cheap path below and only update the transform.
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

// Brings each body's settings, child poses and object pose into Bullet before the step. Rebuilds
// come first, so that the child loop works on a compound that matches children_.
void PhysicsWorld::Impl::syncBodies() {
    for (Body* bp : bodies) {
        Body& b = *bp;
        btRigidBody& rb = *b.rigidBody_;
        childrenKey(b, scratch);
        if (b.isKinematic != b.appliedKinematic_ || b.mass != b.appliedMass_ || scratch != b.childKey_) {
            // Switching to kinematic, a new mass or a changed shape: rebuilt from the object's pose.
            if (b.isKinematic != b.appliedKinematic_ || scratch != b.childKey_) {
                const Pose p = bodyPose(b);
                rb.setWorldTransform(toBt(p.position, p.rotation));
                // Bullet derives kinematic velocity from the difference between these two
                // transforms. Making them equal keeps the jump to the object's pose from counting
                // as motion.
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
                    // The false postpones the bounds update, which is then done once after the
                    // loop however many children moved.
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
            // applyForces skips kinematic bodies, so forces kept here would all strike at once on
            // release.
            b.pending_ = {};
            continue;
        }
        // The written pose is the one writeback last stored, so the simulation's own motion does
        // not look like a move by game code.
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

// Scales the spin down and keeps its axis: with a limit of 7, (0,14,0) becomes (0,7,0). A negative
// limit counts as 0 and stops the spin. The strict comparison means the length divided by is never
// zero.
void PhysicsWorld::Impl::clampSpin(Body& b) {
    btRigidBody& rb = *b.rigidBody_;
    const float limit = std::max(0.0f, b.maxAngularVelocity);
    const btVector3 w = rb.getAngularVelocity();
    if (w.length2() > limit * limit) rb.setAngularVelocity(w * (limit / w.length()));
}

void PhysicsWorld::Impl::applyForces(float dt) {
    for (Body* bp : bodies) {
        Body& b = *bp;
        if (b.appliedKinematic_) continue;
        btRigidBody& rb = *b.rigidBody_;
        Body::Pending& f = b.pending_;
        if (f.any) {
            const float mass = std::max(b.mass, 1e-4f);
            // Forces and accelerations act over dt, impulses and velocity changes at once. With
            // mass 2 and dt 0.02, a force of 10 gives 0.2 and an acceleration of 10 gives 0.4,
            // together a speed change of 0.3. The mass has the same floor as in rebuildBody, so it
            // cancels out for accelerations.
            const Vec3 impulse = f.force * dt + f.accel * (mass * dt) + f.impulse + f.velocityChange * mass;
            rb.applyCentralImpulse(bt(impulse));
            rb.applyTorqueImpulse(bt(f.torque * dt + f.torqueImpulse));
            rb.setAngularVelocity(rb.getAngularVelocity() + bt(f.angularVelocityChange + f.angularAccel * dt));
            if (impulse != Vec3(0) || f.torque != Vec3(0) || f.torqueImpulse != Vec3(0) ||
                f.angularVelocityChange != Vec3(0) || f.angularAccel != Vec3(0))
                rb.activate(true);
            // Requests last for one step; a lasting push has to be requested again before the
            // next.
            f = {};
        }
        if (!rb.isActive()) continue;
        // This form slows the body but cannot reverse it, however large the drag: drag 2 at dt
        // 0.02 keeps about 96% of the speed, drag 100 still keeps a third.
        if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + b.drag * dt)));
        if (b.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() * (1.0f / (1.0f + b.angularDrag * dt)));
        clampSpin(b);
    }
}

void PhysicsWorld::Impl::writeBack() {
    for (Body* bp : bodies) {
        Body& b = *bp;
        if (b.appliedKinematic_) continue;
        btRigidBody& rb = *b.rigidBody_;
        // Contacts solved during the step can add spin beyond the limit, so it is clamped a second
        // time.
        clampSpin(b);
        if (!rb.isActive()) continue;
        const btTransform& t = rb.getWorldTransform();
        Transform& tr = b.object().transform();
        tr.setPosition(glmv(t.getOrigin()));
        tr.setRotation(glmq(t.getRotation()));
        // Read back from the Transform and not from Bullet: storing the pose there may round it,
        // and syncBodies compares exactly. A tiny difference would pass for a move by game code.
        b.writtenPosition_ = tr.position();
        b.writtenRotation_ = tr.rotation();
    }
}

// The order matters: pairs end and the volume is detached while it still counts as its old kind,
// and place then reads the new appliedTrigger_.
void PhysicsWorld::Impl::switchTrigger(Volume& v) {
    endPairsOf(v);
    detach(v);
    v.appliedTrigger_ = v.isTrigger;
    place(v);
}

// ---- the service's side -----------------------------------------------------------------------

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
    // Pairs end while the volume is still attached to its body and listed in the world.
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
    // Bullet needs a shape at construction, so an empty compound stands in until rebuildBody below
    // replaces it and sets the real inertia.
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
    // removeBody saved these, so a body that is taken out and added again resumes its motion.
    rb.setLinearVelocity(bt(b.storedVelocity_));
    rb.setAngularVelocity(bt(b.storedAngularVelocity_));
    b.writtenPosition_ = p.position;
    b.writtenRotation_ = p.rotation;
    b.children_.clear();
    im.bodies.push_back(&b);

    // The body takes over the volumes below it that had no nearer body.
    std::vector<Volume*> claimed;
    // Gathered first and moved afterwards. This covers volumes without a body as well as those
    // held by a body further up.
    for (Volume* v : im.volumes)
        if (im.findBody(*v) == &b && v->body_.raw() != &b) claimed.push_back(v);
    for (Volume* v : claimed) {
        // Rebuilds the former body at once, so the shape is not simulated in two compounds.
        im.detach(*v, true);
        v->body_.reset(&b);
        v->moved_ = false;
        if (v->appliedTrigger_) {
            im.makeStandalone(*v);
        } else {
            // Only listed here; the single rebuild after the loop builds the compound for all
            // claimed volumes together.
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
    // Matching on body_ also finds the body's triggers, which are not in children_.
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
    // Released from user to used: the rigid body points to the compound, and the compound to the
    // child shapes.
    b.rigidBody_.reset();
    b.shape_.reset();
    b.childShapes_.clear();
}

}  // namespace longshot
