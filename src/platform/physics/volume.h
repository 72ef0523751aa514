#pragma once
// Volumes: the shapes that casts hit and that touch each other. A volume on an object without a
// body is static (it follows its object when a designer moves it); under a body it is part of that
// body. A trigger volume reports what enters and leaves it and pushes nothing.
#include <array>
#include <memory>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

class btCollisionObject;
class btCollisionShape;
class btStridingMeshInterface;

namespace longshot {

class Body;
class PhysicsWorld;
class SceneObject;

struct ContactPoint {
    Vec3 point{0, 0, 0};
    // Points from the other volume towards the one whose behaviours receive the contact.
    Vec3 normal{0, 1, 0};
    float separation = 0;  // negative while the volumes overlap
};

class Volume : public Behaviour {
public:
    Volume();
    ~Volume() override;

    // A trigger reports bodies entering and leaving and pushes nothing. May be switched at any
    // time: touching pairs end before the switch and start again after it if still touching.
    bool isTrigger = false;
    // Offset of the shape from the object's origin, in the object's own (scaled) frame.
    Vec3 center{0, 0, 0};

    void setTrigger(bool trigger);
    // The body this volume belongs to (its object's or a parent's); null for a static volume.
    Body* attachedBody() const { return body_.get(); }
    // True while the volume takes part in the simulation and in casts.
    bool inWorld() const { return world_ != nullptr; }
    // The shape's centre in world space.
    Vec3 worldCenter() const;

    // -- physics internals ---------------------------------------------------------------------
    // The collision shape for the given world scale (the caller owns it). Triangle meshes keep
    // their vertex data in `mesh`.
    virtual std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale, bool mustBeConvex,
                                                        std::unique_ptr<btStridingMeshInterface>& mesh) const = 0;
    // The values that decide the shape, to notice a designer's change.
    virtual void shapeKey(std::vector<float>& out) const = 0;

    PhysicsWorld* world_ = nullptr;
    Ref<Body> body_;
    bool appliedTrigger_ = false;
    bool moved_ = false;  // a static volume that its object moved: handled as kinematic
    int childIndex_ = -1; // slot in its body's compound; -1 when it has its own collision object
    std::unique_ptr<btCollisionObject> collisionObject_;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btStridingMeshInterface> mesh_;
    std::vector<float> key_;  // shape key and world scale the Bullet shape was built from
    Vec3 placedPosition_{0, 0, 0};
    Quat placedRotation_{1, 0, 0, 0};

protected:
    void onEnable() override;
    void onDisable() override;
};

// What a contact notification carries: the other side of the touch, seen from the receiver.
struct Contact {
    Ref<Volume> thisVolume;
    Ref<Volume> volume;        // the other volume
    Ref<Body> body;            // the other volume's body; null when it is static
    Ref<SceneObject> object;   // the other volume's object
    std::vector<ContactPoint> points;  // empty when the contact ends
    // The other body's velocity minus the receiver's (static sides count as at rest).
    Vec3 relativeVelocity{0, 0, 0};
};

class BoxVolume : public Volume {
public:
    Vec3 size{1, 1, 1};

    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale, bool mustBeConvex,
                                                std::unique_ptr<btStridingMeshInterface>& mesh) const override;
    void shapeKey(std::vector<float>& out) const override;
};

class SphereVolume : public Volume {
public:
    float radius = 0.5f;

    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale, bool mustBeConvex,
                                                std::unique_ptr<btStridingMeshInterface>& mesh) const override;
    void shapeKey(std::vector<float>& out) const override;
};

class CapsuleVolume : public Volume {
public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, the two caps included
    int direction = 1;    // the long axis: 0 X, 1 Y, 2 Z

    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale, bool mustBeConvex,
                                                std::unique_ptr<btStridingMeshInterface>& mesh) const override;
    void shapeKey(std::vector<float>& out) const override;
};

// A shape from a list of vertices in the object's frame: their convex hull (view cones), or with
// `convex` off and `triangles` given, the triangle surface itself. A triangle surface can only be
// static and solid; under a body or as a trigger its hull is used instead, since only a closed
// convex shape can tell what is inside it.
class MeshVolume : public Volume {
public:
    std::vector<Vec3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
    bool convex = true;

    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale, bool mustBeConvex,
                                                std::unique_ptr<btStridingMeshInterface>& mesh) const override;
    void shapeKey(std::vector<float>& out) const override;
};

}  // namespace longshot
