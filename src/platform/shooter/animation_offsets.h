#pragma once
// The walk bob: a phase that runs with the player's speed, giving a weapon roll and a small
// position offset that the weapon and its pivot take in.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class MovementController;

class AnimationOffsets : public Behaviour {
public:
    float weaponRoll = 0;         // degrees (state)
    Vec3 bobPosition{0, 0, 0};    // (state)
    float bobPhase = 0;           // radians (state)
    float bobRollAmount = 2;      // degrees at full walk
    float bobHeight = 0.01f;
    float bobSideways = 0.005f;
    float bobFrequency = 1.6f;    // cycles per metre walked

    Ref<MovementController> movement;

protected:
    void awake() override;
    void update() override;
};

}  // namespace longshot
