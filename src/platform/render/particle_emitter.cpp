/*
 * Spawns, ages and moves particles on the CPU. An emitter joins its engine's render world on
 * awake, and from then on is stepped from there. Direct bursts and the steady rate both pass
 * through the same emission method, so one cap check governs them. Stopping halts only the steady
 * rate; motion and expiry carry on.
 */
#include "platform/render/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void ParticleEmitter::awake() {
    RenderWorld::of(engine()).add(*this);
    if (playOnAwake) Play();
}

// A negative `maxParticles` counts as 0. With 1000 set here and a preset cap of 64, the result is
// 64.
int ParticleEmitter::particleCap() const {
    int cap = std::max(0, maxParticles);
    if (Engine* e = object().engine()) cap = std::min(cap, RenderWorld::of(*e).quality().particleCap);
    return cap;
}

// Maps the generator's full range onto 0 to 1, both ends included. The seed is fixed, so each
// emitter draws the same sequence.
float ParticleEmitter::random01() {
    return static_cast<float>(rng_() - std::minstd_rand::min()) / static_cast<float>(std::minstd_rand::max() - std::minstd_rand::min());
}

void ParticleEmitter::Emit(int count) {
    // Room goes negative if the cap drops below the live count; nothing is emitted then, and the
    // surplus particles simply age out.
    const int room = particleCap() - particleCount();
    count = std::min(count, room);
    if (count <= 0) return;
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const float spread = std::clamp(spreadAngle, 0.0f, 180.0f) * kDeg2Rad;
    // Drawing the cosine evenly, not the angle, avoids bunching at the axis: with a spread of 90
    // degrees it runs from 1 to 0, so half the particles land within 60 degrees.
    for (int i = 0; i < count; ++i) {
        // A direction uniformly spread over the cone's cap around the forward axis.
        const float cosA = 1.0f - random01() * (1.0f - std::cos(spread));
        // Rounding can push the difference just below zero, which would make the root NaN.
        const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        const float phi = random01() * 6.2831853f;
        const Vec3 local{sinA * std::cos(phi), sinA * std::sin(phi), cosA};
        Particle p;
        p.position = origin;
        p.velocity = rot * local * startSpeed;
        p.color = startColor;
        p.size = startSize;
        p.lifetime = std::max(1e-3f, startLifetime);
        particles_.push_back(p);
    }
}

// Calling this while already playing keeps the elapsed time and the pending fraction.
void ParticleEmitter::Play() {
    if (!playing_) {
        playTime_ = 0;
        emitDebt_ = 0;
    }
    playing_ = true;
}

void ParticleEmitter::Stop() { playing_ = false; }

void ParticleEmitter::Clear() { particles_.clear(); }

void ParticleEmitter::simulate(float dt) {
    if (dt <= 0) return;
    const Vec3 gravity = Vec3(0, -9.81f, 0) * gravityModifier;
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity is updated before position, so gravity acts within the same step: from rest,
        // with a modifier of 1 and dt 0.1, the particle reaches -0.981 and falls 0.0981.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    // Expired particles go before new ones are emitted, which frees their room under the cap.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!playing_) return;
    playTime_ += dt;
    // The fraction carries over: 10 per second at 60 steps per second adds about 0.167 a step, so
    // a particle appears roughly every sixth step. Whole particles refused by the cap are not owed
    // later.
    emitDebt_ += std::max(0.0f, emissionRate) * dt;
    const int whole = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(whole);
    Emit(whole);
    // Checked after emission, so the step that reaches the duration still emits its share.
    if (!looping && playTime_ >= duration) playing_ = false;
}

LONGSHOT_REGISTER(ParticleEmitter) {
    registerComponent<ParticleEmitter, Behaviour>("ParticleEmitter")
        .field("emissionRate", &ParticleEmitter::emissionRate)
        .field("startColor", &ParticleEmitter::startColor)
        .field("startSize", &ParticleEmitter::startSize)
        .field("startLifetime", &ParticleEmitter::startLifetime)
        .field("startSpeed", &ParticleEmitter::startSpeed)
        .field("spreadAngle", &ParticleEmitter::spreadAngle)
        .field("gravityModifier", &ParticleEmitter::gravityModifier)
        .field("maxParticles", &ParticleEmitter::maxParticles)
        .field("playOnAwake", &ParticleEmitter::playOnAwake)
        .field("looping", &ParticleEmitter::looping)
        .field("duration", &ParticleEmitter::duration)
        .op("Emit", &ParticleEmitter::Emit)
        .op("Play", &ParticleEmitter::Play)
        .op("Stop", &ParticleEmitter::Stop)
        .op("Clear", &ParticleEmitter::Clear);
}

}  // namespace longshot
