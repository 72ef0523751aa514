#pragma once
// Sound data: decoded once at load and never changed afterwards, so the mixing thread can read a
// clip while the main thread holds it in fields and commands.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/assets.h"

namespace longshot {

class AudioClip : public Asset {
public:
    // Interleaved float samples in [-1, 1]; `channels` is 1 or 2. The clip keeps its own rate:
    // the mixer resamples while it plays, which it must do anyway for pitch.
    static std::shared_ptr<AudioClip> fromSamples(int sampleRate, int channels, std::vector<float> samples,
                                                  std::string name = {});

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return static_cast<std::int64_t>(samples_.size()) / channels_; }
    double length() const { return static_cast<double>(frames()) / sampleRate_; }
    const std::vector<float>& samples() const { return samples_; }
    const std::string& name() const { return name_; }
    // Only before the clip is shared: nothing else changes a clip once it exists.
    void setName(std::string n) { name_ = std::move(n); }

private:
    int sampleRate_ = 48000;
    int channels_ = 1;
    std::vector<float> samples_;
    std::string name_;
};

// RIFF WAVE with PCM 8-bit (unsigned) or 16-bit (signed) samples, mono or stereo, any rate.
// Returns null with `error` set when the bytes are not such a file.
std::shared_ptr<AudioClip> decodeWav(std::span<const std::uint8_t> bytes, std::string& error);

// A clip synthesised from a JSON description:
//   {"synth": {"wave": "sine", "frequency": 440, "duration": 0.2, "volume": 0.5,
//              "attack": 0.01, "decay": 0.1, "sweep": -800, "duty": 0.5, "rate": 48000, "seed": 1}}
// wave: sine | square | triangle | saw | noise. attack: seconds of fade-in; decay: seconds of
// fade-out at the end; sweep: frequency change in Hz per second. Errors carry line and column.
std::shared_ptr<AudioClip> synthesizeClip(std::string_view jsonText, std::string& error);

// The asset loader: `*.wav` files and `*.clip.json` descriptions.
std::shared_ptr<AudioClip> loadAudioClipFile(const std::filesystem::path& file, std::string& error);

}  // namespace longshot
