/*
 * Moves one clip at a time along its keys and writes the sampled pose to the object and the
 * children its curves name. A play request only picks a clip index and rewinds the time; the
 * transforms change in the next update, which advances, samples and applies. Index -1 means
 * nothing plays, and a clip that does not loop returns to it at its end.
 */
#include "platform/animation/animation_player.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// Can be 0 when there is neither a length nor a key after time 0; update then samples time 0 and
// ends a clip that does not loop.
float AnimationClip::effectiveLength() const { return length > 0 ? length : lastKeyTime(curves); }

void AnimationPlayer::startClip(int index) {
    // An ended clip has left playing_ at -1, so asking for it again passes this test and restarts
    // it.
    if (playing_ == index) return;
    playing_ = index;
    time_ = 0;
}

void AnimationPlayer::Play() {
    if (clips.empty()) {
        log::warn("{}: no clip to play", describe());
        return;
    }
    startClip(0);
}

bool AnimationPlayer::Play(const std::string& clipName) {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == clipName) {
            startClip(static_cast<int>(i));
            return true;
        }
    log::warn("{}: no clip named \"{}\"", describe(), clipName);
    return false;
}

void AnimationPlayer::Stop() {
    playing_ = -1;
    time_ = 0;
}

bool AnimationPlayer::isPlaying(const std::string& clipName) const {
    return playing_ >= 0 && clips[static_cast<std::size_t>(playing_)].name == clipName;
}

std::string AnimationPlayer::currentClip() const {
    return playing_ >= 0 ? clips[static_cast<std::size_t>(playing_)].name : std::string();
}

void AnimationPlayer::start() {
    if (playAutomatically && !clips.empty() && playing_ < 0) Play();
}

void AnimationPlayer::update() {
    // The clip list is a public field: a clip removed under a playing index ends the play.
    if (playing_ >= static_cast<int>(clips.size())) playing_ = -1;
    if (playing_ < 0) return;
    const float dt = engine().clock().deltaTime() * speed;
    // A stopped clock or a speed of zero or less leaves both time and pose untouched.
    if (dt <= 0) return;
    const AnimationClip& clip = clips[static_cast<std::size_t>(playing_)];
    const float length = clip.effectiveLength();
    time_ += dt;
    const bool ended = !clip.loop && time_ >= length;
    // The last sample falls exactly on the end: with length 2, a step from 1.95 by 0.1 reaches
    // 2.05 and is cut to 2.
    if (ended) time_ = length;
    Pose pose;
    pose.sample(object(), clip.curves, clipTime(time_, length, clip.loop));
    pose.apply();
    if (ended) playing_ = -1;
}

LONGSHOT_REGISTER(AnimationPlayer) {
    registerRecord<AnimationClip>("AnimationClip")
        .field("name", &AnimationClip::name)
        .field("length", &AnimationClip::length)
        .field("loop", &AnimationClip::loop)
        .field("curves", &AnimationClip::curves);
    registerComponent<AnimationPlayer, Behaviour>("AnimationPlayer")
        .field("clips", &AnimationPlayer::clips)
        .field("playAutomatically", &AnimationPlayer::playAutomatically)
        .field("speed", &AnimationPlayer::speed)
        .op("Play", static_cast<void (AnimationPlayer::*)()>(&AnimationPlayer::Play))
        .op("PlayClip", &AnimationPlayer::PlayClip)
        .op("Stop", &AnimationPlayer::Stop);
}

}  // namespace longshot
