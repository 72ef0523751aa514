/*
 * Turns a source's settings into voices on the mixer. Starting a sound takes a new voice id, and
 * the source then reaches that voice only through the id. params() works out gains from volume,
 * pan and the listener's place, and send() passes them to the clip's voice and the one-shots. Once
 * per frame submit() drops finished voices and sends the settings again if they have changed.
 * Stopping, disabling and destroying all end in stopAll().
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

VoiceParams scaled(VoiceParams p, float scale) {
    p.gainLeft *= scale;
    p.gainRight *= scale;
    return p;
}

}  // namespace

AudioSystem& AudioSource::system() const { return AudioSystem::of(engine()); }

// There is no matching removal: the audio system holds a reference and drops it in render() once
// the source is gone.
void AudioSource::awake() { system().addSource(*this); }

void AudioSource::onEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::onDisable() { stopAll(); }

void AudioSource::onDestroy() { stopAll(); }

bool AudioSource::canPlay(const char* what) const {
    if (isActiveAndEnabled()) return true;
    log::warn("{}: cannot {} on a disabled audio source", describe(), what);
    return false;
}

VoiceParams AudioSource::params() const {
    float gain = mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    float pan = std::clamp(panStereo, -1.0f, 1.0f);
    const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    if (blend > 0) {
        // Without a listener a spatial source falls back to its plain volume and pan.
        if (AudioListener* l = system().listener()) {
            // The offset in the listener's own axes, so turning the listener changes the pan.
            // Positive x is heard on the right.
            const Vec3 rel = glm::inverse(l->transform().rotation()) * (transform().position() - l->transform().position());
            const float d = glm::length(rel);
            // The floor keeps the division below away from 0 / 0, and farD is never less than
            // nearD because std::clamp needs ordered bounds.
            const float nearD = std::max(minDistance, 1e-3f);
            const float farD = std::max(maxDistance, nearD);
            const float attenuation = nearD / std::clamp(d, nearD, farD);
            const float spatialPan = d > 1e-4f ? std::clamp(rel.x / d, -1.0f, 1.0f) : 0.0f;
            // Moves from the plain value to the spatial one by `blend`. With minDistance 1 and
            // distance 4 the attenuation is 0.25, so a blend of 0.5 scales the gain by 0.625.
            gain *= 1 + (attenuation - 1) * blend;
            pan += (spatialPan - pan) * blend;
        }
    }
    // Balance rather than constant power: a centred mono clip plays at full level on both sides.
    VoiceParams p;
    // Only the side away from the pan is lowered: a pan of 0.5 gives left 0.5 and right 1 times
    // the gain.
    p.gainLeft = gain * (pan > 0 ? 1 - pan : 1);
    p.gainRight = gain * (pan < 0 ? 1 + pan : 1);
    p.pitch = pitch;
    p.loop = loop;
    p.paused = paused_;
    p.ignorePause = ignoreListenerPause;
    return p;
}

void AudioSource::send(const VoiceParams& p) {
    Mixer& m = system().mixer();
    if (main_) m.update(main_, p);
    for (const OneShot& o : oneShots_) {
        VoiceParams q = scaled(p, o.scale);
        // One-shots share the clip's settings except for looping; a looping one would not come to
        // an end for submit() to drop.
        q.loop = false;
        m.update(o.id, q);
    }
    sent_ = p;
}

void AudioSource::startMain(std::uint64_t startFrame) {
    AudioSystem& sys = system();
    if (main_) sys.mixer().stop(main_);
    // Must be cleared before params() is called below, which copies it; otherwise the new voice
    // would start paused.
    paused_ = false;
    main_ = sys.newVoice();
    mainClip_ = clip.get();
    const VoiceParams p = params();
    sys.mixer().start(main_, clip.shared(), p, startFrame, startOffset_);
    startOffset_ = 0;
    send(p);  // one-shots are unpaused with the clip
}

void AudioSource::Play() {
    if (!clip || !canPlay("play")) return;
    startMain(0);
}

void AudioSource::PlayDelayed(float seconds) {
    if (!clip || !canPlay("play")) return;
    AudioSystem& sys = system();
    PlayScheduled(sys.dspTime() + std::max(0.0f, seconds));
}

void AudioSource::PlayScheduled(double dspTime) {
    if (!clip || !canPlay("play")) return;
    // Converts seconds to a frame on the mixer's clock: 2.5 s at 48000 is frame 120000. Negative
    // and non-finite times become frame 0, the value Play() passes.
    const double frame = std::isfinite(dspTime) ? std::max(0.0, dspTime) * system().sampleRate() : 0.0;
    startMain(static_cast<std::uint64_t>(std::llround(frame)));
}

void AudioSource::stopAll() {
    // With no voices there is nothing to stop, so destroying a source that was already disabled
    // does not reach for the audio system again.
    if (!main_ && oneShots_.empty()) return;
    Mixer& m = system().mixer();
    if (main_) m.stop(main_);
    for (const OneShot& o : oneShots_) m.stop(o.id);
    main_ = 0;
    mainClip_ = nullptr;
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::Stop() { stopAll(); }

void AudioSource::Pause() {
    if (paused_) return;
    paused_ = true;
    send(params());
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    send(params());
}

void AudioSource::PlayOneShot(const AssetRef<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        log::warn("{}: PlayOneShot without a clip", describe());
        return;
    }
    if (!canPlay("play a one-shot")) return;
    AudioSystem& sys = system();
    // A negative or non-finite scale plays silently rather than failing; values above 1 are kept.
    const float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    OneShot o{sys.newVoice(), scale};
    VoiceParams p = scaled(params(), scale);
    p.loop = false;
    sys.mixer().start(o.id, oneShot.shared(), p);
    oneShots_.push_back(o);
}

// A wrong asset type is reported here with its path, while a null asset goes on to PlayOneShot,
// which logs that the clip is missing.
void AudioSource::playOneShotOp(std::shared_ptr<Asset> asset) {
    auto c = std::dynamic_pointer_cast<AudioClip>(asset);
    if (asset && !c) {
        log::warn("{}: PlayOneShot needs an audio clip, not {}", describe(), asset->assetPath);
        return;
    }
    PlayOneShot(AssetRef<AudioClip>(c));
}

bool AudioSource::isPlaying() const {
    if (!main_ || paused_) return false;
    // Anything but Finished counts as playing, including a voice whose status is still Unknown.
    return system().mixer().status(main_).stage != VoiceStage::Finished;
}

float AudioSource::time() const {
    if (!main_) return static_cast<float>(startOffset_);
    const VoiceStatus st = system().mixer().status(main_);
    switch (st.stage) {
        case VoiceStage::Unknown: return static_cast<float>(startOffset_);
        case VoiceStage::Finished: return 0.0f;
        default: return static_cast<float>(st.position);
    }
}

void AudioSource::setTime(float seconds) {
    // With a live voice this seeks; otherwise the position waits in startOffset_, which the next
    // start uses once and resets.
    const double t = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0;
    if (main_) system().mixer().seek(main_, t);
    else startOffset_ = t;
}

void AudioSource::submit(AudioSystem& sys) {
    Mixer& m = sys.mixer();
    // Taking the clip away (or swapping it) silences what it was playing.
    if (main_ && clip.get() != mainClip_) {
        m.stop(main_);
        main_ = 0;
        mainClip_ = nullptr;
    }
    if (main_ && m.status(main_).stage == VoiceStage::Finished) {
        m.forget(main_);
        main_ = 0;
        mainClip_ = nullptr;
        paused_ = false;
    }
    // The id is the source's only handle on the voice, so the mixer is told to forget it in the
    // same step that erases it.
    std::erase_if(oneShots_, [&](const OneShot& o) {
        if (m.status(o.id).stage != VoiceStage::Finished) return false;
        m.forget(o.id);
        return true;
    });
    if (!main_ && oneShots_.empty()) return;
    // Worked out anew each frame because the source or the listener may have moved. Comparing with
    // sent_ spares the mixer an update when nothing changed.
    const VoiceParams p = params();
    if (!(p == sent_)) send(p);
}

LONGSHOT_REGISTER(AudioSource) {
    registerComponent<AudioSource, Behaviour>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("panStereo", &AudioSource::panStereo)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("ignoreListenerPause", &AudioSource::ignoreListenerPause)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .op("Play", &AudioSource::Play)
        .op("PlayDelayed", &AudioSource::PlayDelayed)
        .op("PlayScheduled", &AudioSource::PlayScheduled)
        .op("Stop", &AudioSource::Stop)
        .op("Pause", &AudioSource::Pause)
        .op("UnPause", &AudioSource::UnPause)
        .op("PlayOneShot", &AudioSource::playOneShotOp);
}

}  // namespace longshot
