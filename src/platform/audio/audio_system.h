#pragma once
// The audio service: owns the back end and its mixer, the audio clock, the global pause and the
// master volume, and each frame hands the sources' changes to the mixer (frame phase 9).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"

namespace longshot {

class AudioSource;
class AudioListener;

class AudioSystem : public EngineService {
public:
    // The engine's audio service, created on first use: silent when the engine is headless, else
    // the SDL device, falling back to SDL's dummy driver and then to the silent back end.
    static AudioSystem& of(Engine& engine);
    // Tries the back ends in that order; logs one line for each that could not be opened.
    static std::unique_ptr<AudioBackend> openBackend(Engine& engine);

    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    ~AudioSystem() override;

    // The audio clock in seconds: audio mixed since the service started. It keeps running while
    // sound is paused and ignores the time scale.
    double dspTime() const { return backend_->mixer().time(); }
    int sampleRate() const { return backend_->mixer().sampleRate(); }
    std::string_view backendName() const { return backend_->name(); }

    // Pauses every source that does not ignore the listener pause.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setMasterVolume(float volume);  // 0..1
    float masterVolume() const { return masterVolume_; }

    // The listener that spatial sources are heard from: the last one enabled.
    AudioListener* listener() const;

    // -- used by sources and listeners --
    Mixer& mixer() { return backend_->mixer(); }
    VoiceId newVoice() { return ++lastVoice_; }
    void addSource(AudioSource& s);
    void addListener(AudioListener& l);
    void removeListener(AudioListener& l);

    void render(Engine& engine) override;

private:
    std::unique_ptr<AudioBackend> backend_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    VoiceId lastVoice_ = 0;
    bool paused_ = false;
    float masterVolume_ = 1;
};

}  // namespace longshot
