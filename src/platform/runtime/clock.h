#pragma once
// Frame time. Scaled time stops while the time scale is 0; real time never stops.
#include <cstdint>

namespace longshot {

class Clock {
public:
    static constexpr float kMaxDelta = 0.1f;  // a long hitch never becomes a huge step

    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;  // scaled seconds per fixed step

    double time() const { return time_; }          // scaled seconds since the engine started
    double realTime() const { return realTime_; }  // real seconds since the engine started
    double timeSinceSceneLoad() const { return time_ - sceneLoadTime_; }
    float deltaTime() const { return delta_; }
    float realDeltaTime() const { return realDelta_; }
    float smoothDeltaTime() const { return smoothDelta_; }
    std::uint64_t frameCount() const { return frames_; }
    double fixedTime() const { return fixedTime_; }

    // Starts a frame with the measured real delta (headless: the fixed delta).
    void advance(float realDelta);
    void markSceneLoaded() { sceneLoadTime_ = time_; }
    // Fixed steps due this frame, taken one by one.
    bool takeFixedStep();

private:
    double time_ = 0, realTime_ = 0, sceneLoadTime_ = 0, fixedTime_ = 0;
    double fixedAccumulator_ = 0;
    float delta_ = 0, realDelta_ = 0, smoothDelta_ = 0;
    int fixedStepsThisFrame_ = 0;
    std::uint64_t frames_ = 0;
};

}  // namespace longshot
