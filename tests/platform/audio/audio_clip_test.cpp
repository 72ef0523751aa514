/*
 * Tests the decoding of WAV bytes and the synthesis of sounds from a JSON description, both
 * directly and through the asset cache. WAV files are built in memory from a few header fields and
 * raw sample bytes, so a case can be valid or have a wrong size, rate or format. Decoded samples
 * are floats between -1 and 1. A failed call returns no clip and puts the reason in the error
 * string, which the direct tests match by a fragment.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace longshot {
namespace {

namespace fs = std::filesystem;

// WAV numbers are little-endian, so the low byte goes first whatever the host's byte order; put32
// does the same with its two halves.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8 & 0xff));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Copies exactly four characters without a terminator, so a shorter name must be padded, as "fmt "
// is with its trailing space.
void tag(std::vector<std::uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

// The cases fill this by position, so reordering the fields would change what their numbers mean.
struct WavLayout {
    unsigned format = 1, channels = 1, rate = 22050, bits = 16;
    std::vector<std::uint8_t> data;
    std::int64_t dataSizeDelta = 0;  // lie about the data chunk's size
    bool extraChunk = false;
};

std::vector<std::uint8_t> wav(const WavLayout& s) {
    std::vector<std::uint8_t> b;
    tag(b, "RIFF");
    // The RIFF size stays 0. Files built this way must decode, so the decoder cannot depend on it.
    put32(b, 0);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, s.format);
    put16(b, s.channels);
    put32(b, s.rate);
    // Bytes per second, followed by bytes per frame: 22050 Hz in 16-bit stereo gives 88200 and 4.
    put32(b, s.rate * s.channels * s.bits / 8);
    put16(b, s.channels * s.bits / 8);
    put16(b, s.bits);
    // The header is 36 bytes long at this point: 12 for RIFF and WAVE, 8 for the chunk's name and
    // size, 16 for its fields. The tests that slice the result rely on that offset.
    if (s.extraChunk) {  // an odd-sized chunk before the data: padded to even
        tag(b, "LIST");
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    tag(b, "data");
    put32(b, static_cast<std::uint32_t>(static_cast<std::int64_t>(s.data.size()) + s.dataSizeDelta));
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// g++ 12 at -O2 reports the vectors of this array of cases as maybe used uninitialized on the path
// that destroys a partly built array (a false positive); other compilers and levels see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(AudioClipTest, DecodesPcmWavFiles) {
    struct Case {
        const char* name;
        WavLayout layout;
        int channels, rate;
        std::vector<float> samples;
    };
    // The bytes 00 40 are 0x4000, and 16384 / 32768 = 0.5. 8-bit samples are unsigned around 128,
    // so 0xc0 gives (192 - 128) / 128 = 0.5. The truncated case declares 105 bytes but holds 5; at
    // 4 bytes per frame, one frame survives and the odd byte is dropped.
    const Case cases[] = {
        {"16-bit stereo", {1, 2, 22050, 16, {0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0xff, 0x7f}}, 2, 22050,
         {0.0f, 0.5f, -1.0f, 32767 / 32768.0f}},
        {"8-bit mono", {1, 1, 11025, 8, {0x80, 0x00, 0xc0}}, 1, 11025, {0.0f, -1.0f, 0.5f}},
        {"extra chunk", {1, 1, 8000, 16, {0x00, 0x40}, 0, true}, 1, 8000, {0.5f}},
        {"truncated data keeps whole frames", {1, 2, 8000, 16, {0x00, 0x40, 0x00, 0x40, 0x00}, 100}, 2, 8000,
         {0.5f, 0.5f}},
        {"extensible PCM", {0xFFFE, 1, 8000, 16, {0x00, 0x40}}, 1, 8000, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = wav(c.layout);
        if (c.layout.format == 0xFFFE) {
            // grow the format chunk to the extensible layout, sub-format PCM
            std::vector<std::uint8_t> ext(bytes.begin(), bytes.begin() + 36);
            // Offset 16 is the low byte of the format chunk's size. The 24 bytes added below, 2 +
            // 2 + 4 + 2 + 14, raise it from 16 to 40.
            ext[16] = 40;
            put16(ext, 22);
            put16(ext, 16);
            put32(ext, 0);
            put16(ext, 1);
            ext.insert(ext.end(), 14, 0);
            ext.insert(ext.end(), bytes.begin() + 36, bytes.end());
            bytes = ext;
        }
        std::string error;
        auto clip = decodeWav(bytes, error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->sampleRate(), c.rate);
        ASSERT_EQ(clip->samples().size(), c.samples.size());
        for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(clip->samples()[i], c.samples[i]) << i;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(AudioClipTest, RefusesWhatIsNotPlainPcm) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Cut at byte 12, this valid file keeps just its RIFF header; cut at byte 36, it has the
    // format chunk too but no data.
    const std::vector<std::uint8_t> good = wav({1, 1, 8000, 16, {0, 0}});
    const Case cases[] = {
        {"empty", {}, "not a RIFF WAVE"},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), "no format chunk"},
        {"no data", std::vector<std::uint8_t>(good.begin(), good.begin() + 36), "no data chunk"},
        {"compressed", wav({2, 1, 8000, 16, {0, 0}}), "unsupported sample format"},
        {"24-bit", wav({1, 1, 8000, 24, {0, 0, 0}}), "24-bit"},
        {"three channels", wav({1, 3, 8000, 16, {0, 0, 0, 0, 0, 0}}), "3 channels"},
        {"zero rate", wav({1, 1, 0, 16, {0, 0}}), "sample rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(decodeWav(c.bytes, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(AudioClipTest, SynthesisesAToneWithItsEnvelope) {
    std::string error;
    auto clip = synthesizeClip(
        R"({"synth": {"wave": "sine", "frequency": 480, "duration": 0.1, "volume": 0.5, "attack": 0.01, "decay": 0.02}})",
        error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->sampleRate(), 48000);
    EXPECT_EQ(clip->frames(), 4800);
    const auto& s = clip->samples();
    float peak = 0;
    int rising = 0;
    // 480 Hz at 48000 samples per second is 100 samples per cycle, so 4800 samples hold 48 cycles.
    // The tone starts at 0 rather than below it, so its first rise is not counted, which the
    // tolerance of 1 covers.
    for (std::size_t i = 1; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(s[i]));
        if (s[i - 1] < 0 && s[i] >= 0) ++rising;
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_NEAR(rising, 48, 1);  // 480 Hz for 0.1 s
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_NEAR(s.back(), 0.0f, 1e-6);
    // The attack lasts 0.01 s, or 480 samples, so at sample 100 the level is at most 100 / 480 of
    // 0.5, about 0.104.
    EXPECT_LT(std::abs(s[100]), 0.5f * 100 / 480 + 1e-3);  // still fading in
}

TEST(AudioClipTest, NoiseRepeatsAndBadDescriptionsSayWhere) {
    std::string error;
    const char* noise = R"({"synth": {"wave": "noise", "duration": 0.05, "seed": 7}})";
    auto a = synthesizeClip(noise, error), b = synthesizeClip(noise, error);
    ASSERT_TRUE(a && b) << error;
    // Exact equality: the noise must follow from the seed and not from state kept between calls.
    EXPECT_EQ(a->samples(), b->samples());

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"synth": {"wave": "buzz"}})", "1:20: \"wave\" must be"},
        {R"({"synth": {"duration": -1}})", "\"duration\" must be a number"},
        {"{\"synth\": {\n  \"frequncy\": 3}}", "2:3: unknown synth setting \"frequncy\""},
        {R"({"sound": {}})", "\"synth\" object"},
        {R"({"synth": {)", "1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(synthesizeClip(c.text, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(AudioClipTest, AssetCacheLoadsWavAndClipJsonFiles) {
    const fs::path dir = fs::temp_directory_path() / ("longshot-audio-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sounds");
    {
        const auto bytes = wav({1, 1, 8000, 16, {0x00, 0x40}});
        // Binary mode keeps the bytes unchanged on systems that translate line ends. The temporary
        // stream closes at the end of the statement, so the file is complete before it is loaded.
        std::ofstream(dir / "sounds/click.wav", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                         static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir / "sounds/beep.clip.json") << R"({"synth": {"wave": "square", "duration": 0.01}})";
        std::ofstream(dir / "sounds/readme.txt") << "not a sound";
    }
    std::string error;
    auto wavClip = std::dynamic_pointer_cast<AudioClip>(
        AssetCache::instance().load(dir, "sounds/click.wav", typeid(AudioClip), error));
    ASSERT_TRUE(wavClip) << error;
    EXPECT_FLOAT_EQ(wavClip->samples().at(0), 0.5f);
    auto synth = std::dynamic_pointer_cast<AudioClip>(
        AssetCache::instance().load(dir, "sounds/beep.clip.json", typeid(AudioClip), error));
    ASSERT_TRUE(synth) << error;
    // 0.01 s at 48000 samples per second.
    EXPECT_EQ(synth->frames(), 480);
    EXPECT_FALSE(AssetCache::instance().load(dir, "sounds/readme.txt", typeid(AudioClip), error));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace longshot
