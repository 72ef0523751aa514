#pragma once
// Lights: directional (the sun), point and spot.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

enum class LightType { Directional, Point, Spot };

class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    Color color{};
    float intensity = 1;
    float range = 10;      // point and spot
    float spotAngle = 30;  // full cone angle, degrees
    bool shadows = false;

protected:
    void awake() override;
};

}  // namespace longshot
