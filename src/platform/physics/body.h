#pragma once
// Bodies: the objects that the simulation moves. A body's shape is every volume on its object and
// on its children (down to the next body). A dynamic body moves its object after each fixed step;
// a kinematic body follows its object and pushes dynamic bodies out of its way.
#include <memory>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

class btRigidBody;
class btCollisionShape;
class btCompoundShape;

namespace longshot {

class PhysicsWorld;
class Volume;

enum class ForceMode {
    Force,           // newtons, spread over the coming step (continuous)
    Impulse,         // newton-seconds, at once
    VelocityChange,  // metres per second, at once, whatever the mass
    Acceleration,    // metres per second squared, over the coming step, whatever the mass
};

class Body : public Behaviour {
public:
    Body();
    ~Body() override;

    float mass = 1.0f;
    bool useGravity = true;
    bool isKinematic = false;
    float drag = 0.0f;          // linear: velocity shrinks by 1 / (1 + drag × dt) each step
    float angularDrag = 0.05f;  // the same for the spin
    float maxAngularVelocity = 7.0f;  // radians per second

    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    // Radians per second about each world axis.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    void setKinematic(bool kinematic) { isKinematic = kinematic; }

    // Forces and torques gather until the next fixed step, which applies them once.
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

    // A body at rest for a while sleeps until something touches or pushes it.
    bool isSleeping() const;
    void sleep();
    void wakeUp();

    // The world position of the body's centre of mass (its object's origin).
    Vec3 position() const;

    // -- physics internals ---------------------------------------------------------------------
    struct Pending {
        Vec3 force{0}, accel{0}, impulse{0}, velocityChange{0};
        Vec3 torque{0}, angularAccel{0}, torqueImpulse{0}, angularVelocityChange{0};
        bool any = false;
    };
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btRigidBody> rigidBody_;
    std::unique_ptr<btCompoundShape> shape_;
    std::vector<Volume*> children_;  // compound child index -> volume
    std::vector<std::unique_ptr<btCollisionShape>> childShapes_;
    std::vector<float> childKey_;    // shapes and poses of the children the compound was built from
    Pending pending_;
    Vec3 storedVelocity_{0}, storedAngularVelocity_{0};  // while not in a world
    Vec3 writtenPosition_{0};
    Quat writtenRotation_{1, 0, 0, 0};
    bool appliedKinematic_ = false;
    bool appliedGravity_ = true;
    float appliedMass_ = -1;
    bool wantSleep_ = false;

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace longshot
