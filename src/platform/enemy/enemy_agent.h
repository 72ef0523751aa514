#pragma once
// How an enemy gets about: walking or running on the navigation mesh, holding a key place while
// it fights (cover scripts switch it), and, after death, taking the body away.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class NavAgent;

class EnemyAgent : public Behaviour {
public:
    float removalDelay = 5;          // scaled seconds from death until the body goes
    Ref<SceneObject> keyTransform;   // the place held while fighting; null: free to chase
    float walkSpeed = 1.6f;
    float runSpeed = 4.0f;
    Ref<NavAgent> navAgent;          // null: the navigation agent on this object

    void moveTo(const Vec3& target, bool run);
    void stop();
    // Arrived at (or without a way to) the last destination.
    bool arrived(float tolerance = 0.5f) const;
    void SetKeyTransform(SceneObject* place) { keyTransform = place; }
    NavAgent* nav() const;

    // At death: stands still and schedules RemoveBody.
    void died();
    void RemoveBody();
};

}  // namespace longshot
