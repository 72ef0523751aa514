/*
 * Runs a real engine and AudioSystem while the back end stores the mixer's stereo output in
 * memory. Each tick appends its samples to one growing buffer, so frame indices count from the
 * engine's first tick and a test can look back at any moment already mixed. Tests take sources
 * from AudioScene, run the engine, then read the result through rec.
 */
#pragma once
// Shared set-up for the audio tests: an engine whose audio goes to a back end that keeps every
// mixed frame, so tests can check what a player would hear.
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot::testing {

constexpr int kRate = 48000;
constexpr int kFramesPerTick = 960;  // the engine's fixed 0.02 s at 48 kHz

class RecordingBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "recording"; }
    Mixer& mixer() override { return mixer_; }
    void frame(Engine& e) override {
        // Rounded rather than cut: 0.02 has no exact binary form, so the product could land just
        // under 960 and lose a frame.
        const auto n = static_cast<int>(std::lround(e.clock().realDeltaTime() * kRate));
        const std::size_t at = out.size();
        out.resize(at + 2 * static_cast<std::size_t>(n));
        mixer_.render(out.data() + at, n);
    }
    float left(std::size_t frame) const { return out.at(2 * frame); }
    float right(std::size_t frame) const { return out.at(2 * frame + 1); }
    // Interleaved left and right samples, 1920 floats for a 960-frame tick.
    std::vector<float> out;

private:
    Mixer mixer_{kRate};
};

inline std::shared_ptr<AudioClip> constantClip(double seconds, float value, int rate = kRate) {
    return AudioClip::fromSamples(rate, 1, std::vector<float>(static_cast<std::size_t>(std::lround(seconds * rate)), value));
}

struct AudioScene {
    AudioScene() {
        log::setQuiet(true);
        auto b = std::make_unique<RecordingBackend>();
        // Taken before the move below hands the back end over; the pointer is valid only while
        // engine lives.
        rec = b.get();
        system = &engine.addService(std::make_unique<AudioSystem>(std::move(b)));
        scene = engine.newScene();
    }
    AudioSource* source(std::shared_ptr<AudioClip> clip, const char* name = "Source") {
        SceneObject* o = scene->createObject(name);
        auto* s = o->addComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = AssetRef<AudioClip>(std::move(clip));
        return s;
    }

    Engine engine;
    RecordingBackend* rec = nullptr;
    AudioSystem* system = nullptr;
    Scene* scene = nullptr;
};

}  // namespace longshot::testing
