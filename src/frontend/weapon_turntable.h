#pragma once
// Turns the shop's 3D weapon display slowly about its vertical axis, in real time so that it
// keeps turning whatever the time scale.
#include "platform/runtime/component.h"

namespace longshot {

class WeaponTurntable : public Behaviour {
public:
    float degreesPerSecond = 30;

protected:
    void update() override;
};

}  // namespace longshot
