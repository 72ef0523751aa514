#pragma once
// Where mixed sound goes. The SDL device mixes in its callback thread at the device's pace; the
// silent back end mixes on the main thread as far as the frame clock's real time has gone, so
// headless runs and tests hear nothing but keep an audio clock that repeats exactly.
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/mixer.h"

namespace longshot {

class Engine;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
    virtual Mixer& mixer() = 0;
    // Once per frame at audio submission, after the sources' changes were queued.
    virtual void frame(Engine&) {}
};

// Starts its clock at the engine's current real time.
std::unique_ptr<AudioBackend> makeSilentBackend(Engine& engine, int sampleRate = 48000);

// Opens the default SDL audio device (or `driver`, e.g. "dummy"). Null with `error` set when it
// can't be opened.
std::unique_ptr<AudioBackend> makeSdlBackend(const char* driver, std::string& error);

}  // namespace longshot
