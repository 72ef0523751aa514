#pragma once
// Noise that enemies may hear: every enabled brain within the radius of the noise (times its own
// hearing) is alerted towards the point.
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class NoiseEmitter : public Behaviour {
public:
    float radius = 25;

    // At this object's position.
    void MakeNoise();
    void MakeNoiseAt(Vec3 point);
    // How many enemies heard the last noise.
    int lastHeard() const { return lastHeard_; }

private:
    int lastHeard_ = 0;
};

}  // namespace longshot
