/*
 * Offers a noise to each brain in the engine's roster and counts those whose hearNoise returns
 * true.
 */
#include "platform/enemy/noise_emitter.h"

#include "platform/enemy/enemy_brain.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void NoiseEmitter::MakeNoise() { MakeNoiseAt(transform().position()); }

void NoiseEmitter::MakeNoiseAt(Vec3 point) {
    // Cleared first, so the count covers this noise alone and reads 0 when no brain hears it.
    lastHeard_ = 0;
    for (EnemyBrain* b : EnemyRoster::of(engine()).brains())
        if (b->hearNoise(point, radius)) ++lastHeard_;
}

LONGSHOT_REGISTER(NoiseEmitter) {
    registerComponent<NoiseEmitter, Behaviour>("NoiseEmitter")
        .field("radius", &NoiseEmitter::radius)
        .op("MakeNoise", &NoiseEmitter::MakeNoise)
        .op("MakeNoiseAt", &NoiseEmitter::MakeNoiseAt);
}

}  // namespace longshot
