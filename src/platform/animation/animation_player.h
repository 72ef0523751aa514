#pragma once
// A simple player of keyframed clips on its object (a camera's sweep, a pulsing highlight): one
// clip plays at a time, advancing in scaled time while the player is enabled.
#include <string>
#include <vector>

#include "platform/animation/transform_curve.h"
#include "platform/runtime/component.h"

namespace longshot {

struct AnimationClip {
    std::string name;
    float length = 0;  // seconds; 0: the last key of its curves
    bool loop = false;
    std::vector<TransformCurve> curves;

    float effectiveLength() const;
};

class AnimationPlayer : public Behaviour {
public:
    std::vector<AnimationClip> clips;  // the first is the default clip
    bool playAutomatically = true;     // plays the default clip at start
    float speed = 1;

    // Plays the default clip. A clip that is already playing goes on where it is, so a repeated
    // request does not make the object jump back to the clip's start.
    void Play();
    // Plays the named clip (false when there is none).
    bool Play(const std::string& clipName);
    void PlayClip(std::string clipName) { Play(clipName); }
    // Stops and rewinds; the object keeps the pose it has.
    void Stop();
    bool isPlaying() const { return playing_ >= 0; }
    bool isPlaying(const std::string& clipName) const;
    // The clip playing ("" when none) and its time in seconds.
    std::string currentClip() const;
    float time() const { return time_; }

protected:
    void start() override;
    void update() override;

private:
    void startClip(int index);

    int playing_ = -1;
    float time_ = 0;
};

}  // namespace longshot
