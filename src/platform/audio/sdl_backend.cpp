#include <SDL.h>

#include "platform/audio/audio_backend.h"
#include "platform/runtime/log.h"

namespace longshot {

namespace {

class SdlBackend final : public AudioBackend {
public:
    ~SdlBackend() override {
        // Closing joins the callback thread, so the mixer outlives every callback.
        if (device_) SDL_CloseAudioDevice(device_);
        if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::string_view name() const override { return name_; }
    Mixer& mixer() override { return *mixer_; }

    bool open(const char* driver, std::string& error) {
        if (!startSdlAudio(driver, error)) return false;
        started_ = true;

        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = Mixer::kChannels;
        want.samples = 512;  // about 11 ms: short enough that scheduled shots land on time
        want.callback = &SdlBackend::callback;
        want.userdata = this;
        // The mixer works at the device's own rate; format and channel layout SDL converts.
        // ALSA writes its search for a sound card to the terminal; it belongs in the log.
        log::libraryNoiseToLog("audio", [&] {
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        });
        if (device_ == 0) {
            error = SDL_GetError();
            return false;
        }
        // A device opens paused: no callback runs before the mixer exists.
        mixer_ = std::make_unique<Mixer>(have.freq);
        const char* current = SDL_GetCurrentAudioDriver();
        name_ = std::string("sdl:") + (current ? current : "?");
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

private:
    static void SDLCALL callback(void* self, Uint8* stream, int len) {
        auto* b = static_cast<SdlBackend*>(self);
        b->mixer_->render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float) * Mixer::kChannels));
    }

    // SDL reads the driver choice when its audio part starts; the hint is put back afterwards so
    // that a later attempt without a driver name tries the real device again.
    static bool startSdlAudio(const char* driver, std::string& error) {
        std::string previous;
        const char* old = SDL_GetHint(SDL_HINT_AUDIODRIVER);
        if (old) previous = old;
        if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        bool ok = false;
        log::libraryNoiseToLog("audio", [&] { ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
        if (!ok) error = SDL_GetError();
        if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, old ? previous.c_str() : nullptr, SDL_HINT_OVERRIDE);
        return ok;
    }

    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    std::unique_ptr<Mixer> mixer_;
    std::string name_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSdlBackend(const char* driver, std::string& error) {
    auto b = std::make_unique<SdlBackend>();
    if (!b->open(driver, error)) return nullptr;
    return b;
}

}  // namespace longshot
