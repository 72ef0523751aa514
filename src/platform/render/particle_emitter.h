#pragma once
// Particle emitters. Particles are simulated on the CPU after each frame's updates in scaled
// time (so they freeze while the game is paused) and drawn by the back end.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    Color color{};
    float size = 1;
    float age = 0;
    float lifetime = 1;
};

class ParticleEmitter : public Behaviour {
public:
    float emissionRate = 10;  // particles per second while playing
    Color startColor{};
    float startSize = 1;
    float startLifetime = 5;
    float startSpeed = 5;
    float spreadAngle = 25;  // half angle of the cone around the object's forward axis
    float gravityModifier = 0;
    int maxParticles = 1000;
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5;  // seconds of emission when not looping

    // Adds `count` particles at once, playing or not (within the particle cap).
    void Emit(int count);
    void Play();
    // Stops emitting; live particles run out their lifetime.
    void Stop();
    // Removes every live particle.
    void Clear();
    bool isPlaying() const { return playing_; }

    const std::vector<Particle>& particles() const { return particles_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // The live-particle limit: the emitter's own, lowered by the quality preset.
    int particleCap() const;

    // One simulation step of `dt` scaled seconds (the render service calls it).
    void simulate(float dt);

protected:
    void awake() override;

private:
    float random01();

    std::vector<Particle> particles_;
    bool playing_ = false;
    float emitDebt_ = 0;
    float playTime_ = 0;
    std::minstd_rand rng_{12345u};
};

}  // namespace longshot
