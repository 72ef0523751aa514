/*
 * Makes audio clips from two kinds of input and hands both to AudioClip::fromSamples as
 * interleaved floats. decodeWav walks the chunks of a WAVE file and checks the format it found
 * before it converts a sample. synthesizeClip parses a JSON description, has readSpec lay its
 * settings over the defaults of a SynthSpec, and computes a mono wave frame by frame.
 * loadAudioClipFile picks one of the two by file name and is what the asset cache calls for an
 * AudioClip.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

#include "platform/runtime/json.h"
#include "platform/runtime/registry.h"

namespace longshot {

// Brings odd input into the clip's rules instead of refusing it: a rate below 1 becomes 1, so
// length() never divides by zero, and a channel count other than 2 becomes mono.
std::shared_ptr<AudioClip> AudioClip::fromSamples(int sampleRate, int channels, std::vector<float> samples,
                                                  std::string name) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate_ = std::max(1, sampleRate);
    clip->channels_ = channels == 2 ? 2 : 1;
    // Drops a trailing partial frame, so that frames() times the channel count is exactly the
    // sample count: 5 stereo samples become 4.
    samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(clip->channels_));
    clip->samples_ = std::move(samples);
    clip->name_ = std::move(name);
    return clip;
}

// ---- WAV -------------------------------------------------------------------------------------

namespace {

// Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by 24
// would not fit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxRate = 384000;

}  // namespace

std::shared_ptr<AudioClip> decodeWav(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return nullptr;
    }
    bool haveFormat = false;
    int channels = 0, rate = 0, bits = 0, blockAlign = 0;
    std::span<const std::uint8_t> data;
    bool haveData = false;

    // Starts after the 12-byte RIFF header. The size stored in it is not read; the length of
    // `bytes` is the limit.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint64_t declared = le32(chunk + 4);
        const std::size_t bodyAt = at + 8;
        // A writer that died mid-file leaves a data chunk longer than the file: keep what is there.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(declared, bytes.size() - bodyAt));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "format chunk too short";
                return nullptr;
            }
            const std::uint8_t* f = bytes.data() + bodyAt;
            std::uint16_t tag = le16(f);
            channels = le16(f + 2);
            // Caps the rate one above the limit, so a huge value can't turn negative as an int and
            // still fails the range check below: 4000000000 becomes 384001.
            rate = static_cast<int>(std::min<std::uint32_t>(le32(f + 4), kMaxRate + 1));
            blockAlign = le16(f + 12);
            bits = le16(f + 14);
            if (tag == kFormatExtensible && size >= 40) tag = le16(f + 24);  // first bytes of the sub-format GUID
            if (tag != kFormatPcm) {
                error = fmt::format("unsupported sample format {} (only PCM)", tag);
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.subspan(bodyAt, size);
            haveData = true;
        }
        // Steps by the declared size plus the pad byte after an odd-sized chunk: a body of 5 bytes
        // takes 6. Capping at the file size keeps the sum from overflowing, and a chunk that
        // overruns the file still ends the loop.
        at = bodyAt + static_cast<std::size_t>(std::min<std::uint64_t>(declared, bytes.size())) + (declared & 1);
        if (haveData && haveFormat) break;
    }
    if (!haveFormat) {
        error = "no format chunk";
        return nullptr;
    }
    if (!haveData) {
        error = "no data chunk";
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        error = fmt::format("{} channels (only mono or stereo)", channels);
        return nullptr;
    }
    if (bits != 8 && bits != 16) {
        error = fmt::format("{}-bit samples (only 8 or 16)", bits);
        return nullptr;
    }
    if (rate <= 0 || rate > kMaxRate) {
        error = fmt::format("sample rate {} out of range", rate);
        return nullptr;
    }
    const int bytesPerSample = bits / 8;
    // Besides catching contradictory headers, this makes the block size nonzero for the division
    // below; 16-bit stereo must give 4.
    if (blockAlign != channels * bytesPerSample) {
        error = fmt::format("block size {} does not match {} channels of {} bits", blockAlign, channels, bits);
        return nullptr;
    }

    // Whole frames only, so the division comes first: 10 bytes of 16-bit stereo are 10 / 4 = 2
    // frames, or 4 samples.
    const std::size_t count = data.size() / static_cast<std::size_t>(blockAlign) * static_cast<std::size_t>(channels);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // 8-bit samples are unsigned with silence at 128, so 0 gives -1 and 255 gives about 0.992.
        // 16-bit samples are signed, so the cast to int16 must come before the one to float.
        if (bits == 8)
            samples[i] = (static_cast<float>(data[i]) - 128.0f) / 128.0f;
        else
            samples[i] = static_cast<float>(static_cast<std::int16_t>(le16(data.data() + 2 * i))) / 32768.0f;
    }
    return AudioClip::fromSamples(rate, channels, std::move(samples));
}

// ---- synthesis -------------------------------------------------------------------------------

namespace {

struct SynthSpec {
    std::string wave = "sine";
    // Times are in seconds and frequency in Hz; duty is the part of each cycle that a square wave
    // spends high.
    double frequency = 440, duration = 0.2, volume = 0.5, attack = 0.005, decay = 0.05, sweep = 0, duty = 0.5;
    int rate = 48000;
    std::uint32_t seed = 1;
};

// Bounds the memory a description can ask for: 60 s at the highest accepted rate, 192000, is
// 11,520,000 frames.
constexpr double kMaxDuration = 60.0;

std::string at(const json::Value& v, const std::string& msg) {
    return fmt::format("{}:{}: {}", v.pos().line, v.pos().column, msg);
}

// Overwrites only the settings that are present, so the rest keep their defaults. Stops at the
// first bad one, which can leave `s` partly filled; the caller must not use it then.
bool readSpec(const json::Value& root, SynthSpec& s, std::string& error) {
    const json::Value* synth = root.find("synth");
    if (!synth || !synth->isObject()) {
        error = at(root, "expected an object with a \"synth\" object");
        return false;
    }
    for (const auto& m : synth->members()) {
        const json::Value& v = m.value;
        auto number = [&](double& out, double lo, double hi) {
            if (!v.isNumber() || !std::isfinite(v.asNumber()) || v.asNumber() < lo || v.asNumber() > hi) {
                error = at(v, fmt::format("\"{}\" must be a number from {} to {}, found {}", m.key, lo, hi,
                                          json::describeFound(v)));
                return false;
            }
            out = v.asNumber();
            return true;
        };
        bool ok = true;
        if (m.key == "wave") {
            static const char* const kWaves[] = {"sine", "square", "triangle", "saw", "noise"};
            if (!v.isString() || std::find(std::begin(kWaves), std::end(kWaves), v.asString()) == std::end(kWaves)) {
                error = at(v, fmt::format("\"wave\" must be sine, square, triangle, saw or noise, found {}",
                                          json::describeFound(v)));
                return false;
            }
            s.wave = v.asString();
        } else if (m.key == "frequency") ok = number(s.frequency, 0, 24000);
        else if (m.key == "duration") ok = number(s.duration, 0, kMaxDuration);
        else if (m.key == "volume") ok = number(s.volume, 0, 1);
        else if (m.key == "attack") ok = number(s.attack, 0, kMaxDuration);
        else if (m.key == "decay") ok = number(s.decay, 0, kMaxDuration);
        else if (m.key == "sweep") ok = number(s.sweep, -100000, 100000);
        else if (m.key == "duty") ok = number(s.duty, 0, 1);
        else if (m.key == "rate" || m.key == "seed") {
            double d = 0;
            // Both are read as doubles and then cast, so a fraction is cut off: 44100.9 becomes
            // 44100. The seed's upper bound is the largest 32-bit value, which keeps the cast in
            // range.
            if (!number(d, m.key == "rate" ? 8000 : 0, m.key == "rate" ? 192000 : 4294967295.0)) return false;
            if (m.key == "rate") s.rate = static_cast<int>(d);
            else s.seed = static_cast<std::uint32_t>(d);
        } else {
            error = fmt::format("{}:{}: unknown synth setting \"{}\"", m.keyPos.line, m.keyPos.column, m.key);
            return false;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<AudioClip> synthesizeClip(std::string_view jsonText, std::string& error) {
    json::ParseResult parsed = json::parse(jsonText);
    if (!parsed) {
        error = fmt::format("{}:{}: {}", parsed.error->pos.line, parsed.error->pos.column, parsed.error->message);
        return nullptr;
    }
    SynthSpec s;
    if (!readSpec(*parsed.value, s, error)) return nullptr;

    const auto frames = static_cast<std::size_t>(std::llround(s.duration * s.rate));
    std::vector<float> out(frames);
    const double attackFrames = s.attack * s.rate, decayFrames = s.decay * s.rate;
    double phase = 0;  // in cycles, integrated so that a sweep glides without jumps
    // Zero is a fixed point of the xorshift steps and would give a constant value instead of
    // noise, so 1 replaces it.
    std::uint32_t noise = s.seed ? s.seed : 1;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        // A falling sweep stops at 0 Hz rather than running the wave backwards: 440 Hz at -800 per
        // second gets there after 0.55 s.
        const double f = std::max(0.0, s.frequency + s.sweep * t);
        const double p = phase - std::floor(phase);
        double v = 0;
        // Each wave maps p, the place in the cycle from 0 up to 1, into -1..1. The triangle gives
        // -1 at 0, 1 at 0.5 and 0 at 0.75.
        if (s.wave == "sine") v = std::sin(2 * std::numbers::pi * p);
        else if (s.wave == "square") v = p < s.duty ? 1 : -1;
        else if (s.wave == "triangle") v = p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        else if (s.wave == "saw") v = 2 * p - 1;
        else {
            // xorshift32: the same description always sounds the same
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            v = static_cast<double>(noise) / 2147483648.0 - 1.0;
        }
        double env = 1;
        if (attackFrames > 0 && static_cast<double>(i) < attackFrames) env = static_cast<double>(i) / attackFrames;
        // Zero on the last frame, so a fade-out ends in silence. Where fade-in and fade-out
        // overlap in a short clip, the lower level wins.
        const double fromEnd = static_cast<double>(frames - 1 - i);
        if (decayFrames > 0 && fromEnd < decayFrames) env = std::min(env, fromEnd / decayFrames);
        out[i] = static_cast<float>(v * env * s.volume);
        phase += f / s.rate;
    }
    return AudioClip::fromSamples(s.rate, 1, std::move(out));
}

// ---- files -----------------------------------------------------------------------------------

namespace {
bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

std::shared_ptr<AudioClip> loadAudioClipFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = file.filename().string();
    std::string lower = name;
    // Only the copy is lowered, so "Kick.WAV" is accepted and the clip keeps its name as written.
    // tolower needs the unsigned char, since negative values are undefined for it.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

    std::shared_ptr<AudioClip> clip;
    if (endsWith(lower, ".wav"))
        clip = decodeWav(bytes, error);
    else if (endsWith(lower, ".clip.json"))
        clip = synthesizeClip(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    else
        error = "an audio clip is a .wav file or a .clip.json description";
    if (clip) clip->setName(std::move(name));
    return clip;
}

LONGSHOT_REGISTER(AudioClipLoader) {
    AssetCache::instance().addLoader(typeid(AudioClip), [](const std::filesystem::path& file, std::string& error)
                                                            -> std::shared_ptr<Asset> {
        return loadAudioClipFile(file, error);
    });
}

}  // namespace longshot
