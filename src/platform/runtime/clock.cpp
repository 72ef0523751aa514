/*
 * Advances the scaled and real clocks once per frame, then hands out the fixed steps that the
 * accumulated scaled time has earned.
 */
#include "platform/runtime/clock.h"

#include <algorithm>

namespace longshot {

void Clock::advance(float realDelta) {
    realDelta_ = std::clamp(realDelta, 0.0f, kMaxDelta);
    delta_ = realDelta_ * std::max(0.0f, timeScale);
    // The first frame seeds the average; later ones move it a fifth of the way.
    smoothDelta_ = frames_ == 0 ? delta_ : smoothDelta_ + (delta_ - smoothDelta_) * 0.2f;
    realTime_ += realDelta_;
    time_ += delta_;
    fixedAccumulator_ += delta_;
    fixedStepsThisFrame_ = 0;
    ++frames_;
}

bool Clock::takeFixedStep() {
    // Bounded so that a tiny fixed step in deep slow motion cannot stall a frame.
    constexpr int kMaxStepsPerFrame = 64;
    const double step = std::max(fixedDeltaTime, 1e-4f);
    // With a step of 0.02, a 0.05 frame yields two steps and carries 0.01 over; the small
    // tolerance absorbs rounding.
    if (fixedAccumulator_ + 1e-9 < step || fixedStepsThisFrame_ >= kMaxStepsPerFrame) {
        // Drops the backlog at the cap, so it cannot pile up over later frames.
        if (fixedStepsThisFrame_ >= kMaxStepsPerFrame) fixedAccumulator_ = 0;
        return false;
    }
    fixedAccumulator_ -= step;
    fixedTime_ += step;
    ++fixedStepsThisFrame_;
    return true;
}

}  // namespace longshot
