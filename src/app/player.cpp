#include "app/player.h"

#include <algorithm>
#include <thread>

namespace longshot {

std::optional<float> HeadlessPlayer::beginFrame(Engine&) {
    if (paced_) {
        const auto now = std::chrono::steady_clock::now();
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(delta_));
        if (!next_) {
            next_ = now + step;
        } else {
            std::this_thread::sleep_until(*next_);
            // A frame that overran does not make the following ones rush to catch up: the run keeps
            // its fixed delta per frame, like every headless run.
            *next_ = std::max(*next_ + step, std::chrono::steady_clock::now());
        }
    }
    return delta_;
}

std::int64_t runLoop(Engine& engine, Player& player, const RunLimits& limits, const std::atomic<bool>& stop) {
    std::int64_t frames = 0;
    double seconds = 0;
    // The same tolerance as Engine::runSeconds, so "--seconds 1 --dt 0.02" runs 50 frames.
    constexpr double kEpsilon = 1e-6;
    while (!stop.load() && !engine.quitRequested()) {
        if (limits.frames && frames >= *limits.frames) break;
        if (limits.seconds && seconds >= *limits.seconds - kEpsilon) break;
        const std::optional<float> delta = player.beginFrame(engine);
        if (!delta || stop.load()) break;
        engine.frame(*delta);
        player.endFrame(engine);
        ++frames;
        seconds += *delta;
    }
    return frames;
}

}  // namespace longshot
