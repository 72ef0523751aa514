/*
 * Runs the mixer without a sound device: on each frame call it renders into a scratch buffer until
 * the audio clock has caught up with the engine's real time, so voices advance and finish though
 * nothing is heard.
 */
#include <cmath>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/runtime/engine.h"

namespace longshot {

namespace {

class SilentBackend final : public AudioBackend {
public:
    SilentBackend(Engine& engine, int sampleRate)
        : mixer_(sampleRate), startRealTime_(engine.clock().realTime()) {
        scratch_.resize(static_cast<std::size_t>(kBlock) * Mixer::kChannels);
    }
    std::string_view name() const override { return "silent"; }
    Mixer& mixer() override { return mixer_; }

    void frame(Engine& engine) override {
        // Derived from the total real time, not summed per frame, so rounding never drifts.
        const double elapsed = engine.clock().realTime() - startRealTime_;
        // At 48000 Hz, 0.5 s since construction gives a target of 24000 frames.
        const auto target = static_cast<std::uint64_t>(std::llround(std::max(0.0, elapsed) * mixer_.sampleRate()));
        while (mixer_.framesMixed() < target) {
            // The scratch buffer holds one block, so a long gap is mixed in pieces: 2500 frames go
            // as 1024, 1024 and 452.
            const auto n = static_cast<int>(std::min<std::uint64_t>(kBlock, target - mixer_.framesMixed()));
            mixer_.render(scratch_.data(), n);
        }
    }

private:
    static constexpr int kBlock = 1024;
    Mixer mixer_;
    double startRealTime_;
    std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSilentBackend(Engine& engine, int sampleRate) {
    return std::make_unique<SilentBackend>(engine, sampleRate);
}

}  // namespace longshot
