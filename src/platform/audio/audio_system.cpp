/*
 * Ties the sources and listeners of one engine to an audio back end. The service is created on
 * first use through of(), and sources and listeners then add themselves. In each render() the live
 * sources queue their changes and the back end gets its frame call after them.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/runtime/log.h"

namespace longshot {

AudioSystem& AudioSystem::of(Engine& engine) {
    if (auto* s = engine.service<AudioSystem>()) return *s;
    return engine.addService(std::make_unique<AudioSystem>(openBackend(engine)));
}

// Headless runs never open a device. Otherwise the default device is tried, then SDL's dummy
// driver, then the silent back end, so a result is always returned.
std::unique_ptr<AudioBackend> AudioSystem::openBackend(Engine& engine) {
    if (engine.headless()) return makeSilentBackend(engine);
    std::string error;
    if (auto b = makeSdlBackend(nullptr, error)) return b;
    log::warn("audio: cannot open the sound device ({}); mixing to SDL's dummy driver", error);
    if (auto b = makeSdlBackend("dummy", error)) return b;
    log::warn("audio: SDL's dummy driver failed too ({}); sound is silent", error);
    return makeSilentBackend(engine);
}

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    log::info("audio: {} at {} Hz", backend_->name(), backend_->mixer().sampleRate());
}

AudioSystem::~AudioSystem() = default;

void AudioSystem::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    mixer().setPaused(paused);
}

void AudioSystem::setMasterVolume(float volume) {
    masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
    mixer().setMasterVolume(masterVolume_);
}

// The listener enabled last wins; when it is disabled, the one before it takes over again.
AudioListener* AudioSystem::listener() const {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        if (AudioListener* l = it->get()) return l;
    return nullptr;
}

void AudioSystem::addSource(AudioSource& s) { sources_.emplace_back(&s); }

void AudioSystem::addListener(AudioListener& l) {
    // Keeps a listener from being listed twice and moves a repeated one to the end.
    removeListener(l);
    listeners_.emplace_back(&l);
}

void AudioSystem::removeListener(AudioListener& l) {
    std::erase_if(listeners_, [&](const Ref<AudioListener>& r) { return !r || r.get() == &l; });
}

void AudioSystem::render(Engine& engine) {
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    for (const Ref<AudioSource>& r : sources_) r->submit(*this);
    backend_->frame(engine);
}

}  // namespace longshot
