/*
 * Gives a simulated object its velocity, force and sleep controls on top of a Bullet rigid body.
 * Enabling hands the body to the engine's PhysicsWorld, and disabling or destroying it takes it
 * out again while world_ is set. Velocities are written straight through to the rigid body, with
 * the stored copies answering while there is none, whereas forces and torques only gather in
 * pending_. The registration at the end exposes the tuning fields and a few operations by name.
 */
#include "platform/physics/body.h"

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {
btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 glmv(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Each mode has its own sum, so calls of different modes never mix and repeated calls add up: two
// impulses of (0, 2, 0) leave impulse at (0, 4, 0).
void addByMode(Vec3& force, Vec3& accel, Vec3& impulse, Vec3& change, const Vec3& v, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: force += v; break;
        case ForceMode::Acceleration: accel += v; break;
        case ForceMode::Impulse: impulse += v; break;
        case ForceMode::VelocityChange: change += v; break;
    }
}
}  // namespace

Body::Body() = default;

Body::~Body() {
    if (world_) world_->removeBody(*this);
}

void Body::onEnable() { PhysicsWorld::of(engine()).addBody(*this); }

void Body::onDisable() {
    if (world_) world_->removeBody(*this);
}

Vec3 Body::velocity() const { return rigidBody_ ? glmv(rigidBody_->getLinearVelocity()) : storedVelocity_; }

void Body::setVelocity(const Vec3& v) {
    storedVelocity_ = v;
    // The branch follows appliedKinematic_, not the public isKinematic flag, so calling
    // setKinematic alone does not change what happens here.
    if (rigidBody_ && !appliedKinematic_) {
        rigidBody_->setLinearVelocity(bt(v));
        // Bullet does not move a sleeping body, so a real velocity has to wake it; a zero one
        // leaves a resting body asleep.
        if (v != Vec3(0)) rigidBody_->activate(true);
    }
}

Vec3 Body::angularVelocity() const { return rigidBody_ ? glmv(rigidBody_->getAngularVelocity()) : storedAngularVelocity_; }

void Body::setAngularVelocity(const Vec3& w) {
    storedAngularVelocity_ = w;
    if (rigidBody_ && !appliedKinematic_) {
        rigidBody_->setAngularVelocity(bt(w));
        if (w != Vec3(0)) rigidBody_->activate(true);
    }
}

void Body::addForce(const Vec3& force, ForceMode mode) {
    addByMode(pending_.force, pending_.accel, pending_.impulse, pending_.velocityChange, force, mode);
    pending_.any = true;
}

// The rotation is read at the call, so turning the object before the step does not turn the
// gathered force.
void Body::addRelativeForce(const Vec3& force, ForceMode mode) { addForce(transform().rotation() * force, mode); }

void Body::addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode) {
    addForce(force, mode);
    // The lever arm crossed with the force gives the spin: (0, 0, 10) applied 2 units along x adds
    // a torque of (0, -20, 0).
    addTorque(glm::cross(position - this->position(), force), mode);
}

void Body::addTorque(const Vec3& torque, ForceMode mode) {
    addByMode(pending_.torque, pending_.angularAccel, pending_.torqueImpulse, pending_.angularVelocityChange, torque, mode);
    pending_.any = true;
}

void Body::addRelativeTorque(const Vec3& torque, ForceMode mode) { addTorque(transform().rotation() * torque, mode); }

bool Body::isSleeping() const {
    return rigidBody_ && !appliedKinematic_ && rigidBody_->getActivationState() == ISLAND_SLEEPING;
}

void Body::sleep() {
    if (!rigidBody_ || appliedKinematic_) return;
    rigidBody_->setLinearVelocity(btVector3(0, 0, 0));
    rigidBody_->setAngularVelocity(btVector3(0, 0, 0));
    rigidBody_->setActivationState(ISLAND_SLEEPING);
    // Anything gathered before this call is dropped, or it would still be waiting for the next
    // step.
    pending_ = {};
}

void Body::wakeUp() {
    if (rigidBody_ && !appliedKinematic_) rigidBody_->activate(true);
}

Vec3 Body::position() const { return transform().position(); }

LONGSHOT_REGISTER(PhysicsBody) {
    registerEnum<ForceMode>("ForceMode", {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 3}});
    registerComponent<Body, Behaviour>("Body")
        .field("mass", &Body::mass)
        .field("useGravity", &Body::useGravity)
        .field("isKinematic", &Body::isKinematic)
        .field("drag", &Body::drag)
        .field("angularDrag", &Body::angularDrag)
        .field("maxAngularVelocity", &Body::maxAngularVelocity)
        .op("SetKinematic", &Body::setKinematic)
        .op("WakeUp", &Body::wakeUp)
        .op("Sleep", &Body::sleep);
}

}  // namespace longshot
