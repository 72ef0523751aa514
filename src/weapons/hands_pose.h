#pragma once
// Puts the first-person arms of a held weapon on its grips. The arms model (a `ModelInstance` on
// the same object) comes with one pose for every weapon; this moves each forearm so that its hand
// lands on the point given here (in this object's frame), keeping the forearm's slant. A weapon's
// model carries the arms as a child, so they follow every sway, kick and roll of the weapon.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class HandsPose : public Behaviour {
public:
    bool useRightHand = true;
    Vec3 rightHand{0, 0, 0};  // where the right hand holds (the grip)
    bool useLeftHand = true;
    Vec3 leftHand{0, 0, 0.24f};  // where the left hand holds (the fore-end)

    // Places both hands now (also done at start).
    void Apply();

protected:
    void start() override { Apply(); }
};

}  // namespace longshot
