// The physics service: its creation, the fixed step, and the hooks the engine and the
// components call.
#include <algorithm>
#include <cmath>

#include "platform/physics/physics_impl.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/scene.h"

namespace longshot {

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

}  // namespace longshot
