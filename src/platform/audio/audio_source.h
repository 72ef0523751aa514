#pragma once
// A sound source on a scene object: its clip, plus any number of one-shots laid over it.
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/mixer.h"
#include "platform/runtime/component.h"

namespace longshot {

class AudioSystem;

class AudioSource : public Behaviour {
public:
    AssetRef<AudioClip> clip;
    float volume = 1;         // 0..1
    float pitch = 1;          // playback rate: 2 plays the clip in half the time; 0 holds it
    float spatialBlend = 0;   // 0 plain stereo, 1 fully placed in the world
    float panStereo = 0;      // -1 left .. 1 right, for the non-spatial part
    bool loop = false;
    bool mute = false;        // keeps playing (and advancing) without being heard
    bool playOnAwake = true;  // plays the clip whenever the source becomes enabled
    bool ignoreListenerPause = false;
    float minDistance = 1;    // full volume up to here; then volume falls as minDistance / distance
    float maxDistance = 500;  // no further fall beyond this

    // The clip is playing (or scheduled) and neither stopped, paused by Pause, nor ended.
    bool isPlaying() const;
    // Playback position in the clip, in seconds.
    float time() const;
    void setTime(float seconds);

    void Play();
    void PlayDelayed(float seconds);
    // Starts the clip when the audio clock (AudioSystem::dspTime) reaches `dspTime`, to the sample.
    void PlayScheduled(double dspTime);
    void Stop();     // the clip and every one-shot
    void Pause();    // holds the clip and one-shots where they are
    void UnPause();
    // Plays `oneShot` once over whatever the source is playing, at volume × volumeScale.
    void PlayOneShot(const AssetRef<AudioClip>& oneShot, float volumeScale = 1.0f);
    // Event-list form: the clip asset from the scene file, at the source's volume.
    void playOneShotOp(std::shared_ptr<Asset> asset);

    // -- used by the audio service at audio submission --
    void submit(AudioSystem& system);

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    struct OneShot {
        VoiceId id;
        float scale;
    };
    AudioSystem& system() const;
    bool canPlay(const char* what) const;
    void startMain(std::uint64_t startFrame);
    VoiceParams params() const;  // for the clip; one-shots scale its gains
    void send(const VoiceParams& p);
    void stopAll();

    VoiceId main_ = 0;
    const AudioClip* mainClip_ = nullptr;  // identity only: the clip the main voice was started with
    bool paused_ = false;
    VoiceParams sent_;
    std::vector<OneShot> oneShots_;
    double startOffset_ = 0;  // where the next Play starts, set by setTime while stopped
};

}  // namespace longshot
