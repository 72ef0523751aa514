#pragma once
// Our mixer: sums the playing voices into interleaved stereo float frames. It runs where the back
// end mixes (the SDL device's callback thread, or the main thread for the silent back end); the
// main thread talks to it only through a short-locked command queue and reads back per-voice
// status the mixer publishes after each block, so neither side waits on the other for long.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace longshot {

using VoiceId = std::uint64_t;

struct VoiceParams {
    float gainLeft = 1, gainRight = 1;  // volume, attenuation and pan already applied
    float pitch = 1;                    // playback rate factor; 0 holds the voice silent
    bool loop = false;
    bool paused = false;                // paused by its source
    bool ignorePause = false;           // keeps playing while all sound is paused
    friend bool operator==(const VoiceParams&, const VoiceParams&) = default;
};

enum class VoiceStage {
    Unknown,   // not (yet) seen by the mixer: a start still in the queue, or forgotten
    Waiting,   // scheduled for a later sample, or held by a pause before its first sample
    Playing,   // started (possibly held by a pause since)
    Finished,  // reached the end of a clip that does not loop
};

struct VoiceStatus {
    VoiceStage stage = VoiceStage::Unknown;
    double position = 0;  // in clip seconds
};

class Mixer {
public:
    static constexpr int kChannels = 2;

    explicit Mixer(int sampleRate);

    int sampleRate() const { return sampleRate_; }
    // The audio clock: frames mixed so far.
    std::uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_acquire); }
    double time() const { return static_cast<double>(framesMixed()) / sampleRate_; }

    // ---- main thread ----
    // startFrame: the output frame (on the audio clock) at which the voice's first sample plays;
    // a frame already mixed means "as soon as possible". offset: clip seconds to start from.
    void start(VoiceId id, std::shared_ptr<const AudioClip> clip, const VoiceParams& params,
               std::uint64_t startFrame = 0, double offset = 0);
    void update(VoiceId id, const VoiceParams& params);
    void seek(VoiceId id, double clipSeconds);
    void stop(VoiceId id);    // also drops its status
    void forget(VoiceId id);  // drops the status of a finished voice
    void setPaused(bool paused);
    void setMasterVolume(float volume);
    VoiceStatus status(VoiceId id) const;

    // ---- mixing thread ----
    // Overwrites `out` with `frames` stereo frames and advances the audio clock.
    void render(float* out, int frames);
    std::size_t voiceCount() const { return voices_.size(); }  // mixing thread (and tests)

private:
    struct Command {
        enum class Kind { Start, Update, Seek, Stop, Forget, Pause, Master } kind;
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        std::uint64_t startFrame = 0;
        double value = 0;
        bool flag = false;
    };
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        std::uint64_t startFrame = 0;
        double position = 0;  // clip frames
        bool started = false;
        bool finished = false;
    };

    void push(Command c);
    void removeVoice(Command::Kind kind, VoiceId id);
    void apply(Command& c);
    Voice* find(VoiceId id);
    // Mixes voice v into out[from, to) of the block; returns false once a one-shot clip ended.
    bool mixVoice(Voice& v, float* out, int from, int to);

    const int sampleRate_;
    std::atomic<std::uint64_t> framesMixed_{0};

    mutable std::mutex queueMutex_;
    std::vector<Command> queue_;
    std::vector<Command> draining_;  // mixing thread only: swapped with queue_ to keep the lock short

    mutable std::mutex statusMutex_;
    std::unordered_map<VoiceId, VoiceStatus> status_;

    // Mixing thread only.
    std::vector<Voice> voices_;
    std::vector<VoiceId> dropped_;  // stopped or forgotten since the last publication
    bool paused_ = false;
    float master_ = 1;
};

}  // namespace longshot
