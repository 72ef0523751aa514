/*
 * Tests the Mixer alone, without an engine: voices are started under ids chosen by the test,
 * blocks of frames are rendered, and the samples and voice stages are compared with values worked
 * out by hand. Time moves only when render() is called, so the block sizes decide exactly when a
 * voice waits, starts or ends.
 */
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace longshot {
namespace {

constexpr int kRate = 48000;

std::shared_ptr<const AudioClip> mono(std::vector<float> s, int rate = kRate) {
    return AudioClip::fromSamples(rate, 1, std::move(s));
}

// Returns interleaved stereo: out[2 * i] is the left sample of frame i and out[2 * i + 1] the
// right.
std::vector<float> render(Mixer& m, int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    m.render(out.data(), frames);
    return out;
}

TEST(MixerTest, SumsVoicesAndClipsTheSum) {
    struct Case {
        float a, b;
        float expected;
    };
    const Case cases[] = {{0.25f, 0.25f, 0.5f}, {0.6f, 0.6f, 1.0f}, {-0.7f, -0.7f, -1.0f}, {0.9f, -0.4f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
        Mixer m(kRate);
        // Each clip has 8 frames and only 4 are rendered, so no voice ends within the block. 0.6 +
        // 0.6 = 1.2 shows the limit at 1, and -1.4 the one at -1.
        m.start(1, mono(std::vector<float>(8, c.a)), {});
        m.start(2, mono(std::vector<float>(8, c.b)), {});
        const auto out = render(m, 4);
        for (float v : out) EXPECT_FLOAT_EQ(v, c.expected);
    }
}

TEST(MixerTest, GainsPanAndMasterVolumeScaleEachChannel) {
    Mixer m(kRate);
    VoiceParams p;
    p.gainLeft = 0.5f;
    p.gainRight = 0;
    m.start(1, mono({0.8f, -0.8f}), p);
    m.start(2, AudioClip::fromSamples(kRate, 2, {0.1f, 0.2f, 0.1f, 0.2f}), {});
    m.setMasterVolume(0.5f);
    const auto out = render(m, 2);
    // Gains apply per voice before the sum, the master volume after it: 0.8 × 0.5 + 0.1 = 0.5,
    // halved to 0.25. On the right the mono voice has gain 0, so only the stereo clip's 0.2 is
    // left.
    EXPECT_FLOAT_EQ(out[0], (0.4f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(out[2], (-0.4f + 0.1f) * 0.5f);
}

TEST(MixerTest, ResamplesAClipOfAnotherRateByInterpolating) {
    Mixer m(kRate);
    // At half the mixer's rate each output frame moves 0.5 clip frames, so odd outputs fall midway
    // between two samples. The eighth is at 3.5, past the last sample, with nothing to blend
    // towards.
    m.start(1, mono({0.0f, 0.4f, 0.8f, 0.4f}, kRate / 2), {});
    const auto out = render(m, 8);
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.6f, 0.4f, 0.4f};  // holds the last sample
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(m.status(1).stage, VoiceStage::Finished);
}

TEST(MixerTest, ScheduledVoiceStartsOnItsSampleAndLoopsWrapAround) {
    Mixer m(kRate);
    // Moves the clock to frame 100 first, as start times are absolute frames and not offsets from
    // the call.
    render(m, 100);
    VoiceParams looping;
    looping.loop = true;
    m.start(1, mono({0.1f, 0.2f, 0.3f}), looping, 130);  // 30 frames into the next block
    EXPECT_EQ(m.status(1).stage, VoiceStage::Unknown);    // not yet seen by the mixer
    auto out = render(m, 20);
    EXPECT_EQ(m.status(1).stage, VoiceStage::Waiting);
    // This block covers frames 120 to 139, so the voice begins at index 10 and index 9 is still
    // silent.
    out = render(m, 20);
    EXPECT_EQ(out[2 * 9], 0.0f);
    const float wave[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(out[2 * (10 + i)], wave[i]) << i;
    EXPECT_EQ(m.status(1).stage, VoiceStage::Playing);
    EXPECT_EQ(m.framesMixed(), 140u);
}

TEST(MixerTest, BadGainsAndPitchesNeverReachTheOutput) {
    Mixer m(kRate);
    VoiceParams nan;
    nan.gainLeft = std::numeric_limits<float>::quiet_NaN();
    nan.gainRight = std::numeric_limits<float>::infinity();
    m.start(1, mono(std::vector<float>(4, 0.5f)), nan);
    VoiceParams wild;
    wild.pitch = std::numeric_limits<float>::infinity();
    m.start(2, mono(std::vector<float>(4, 0.5f)), wild);
    // Either voice would give 0.5 or a non-finite value if its bad parameter were let through;
    // exact zeros show that both are silenced.
    for (float v : render(m, 4)) EXPECT_EQ(v, 0.0f);
}

TEST(MixerTest, StoppedAndForgottenVoicesLeaveNoStatus) {
    Mixer m(kRate);
    m.start(1, mono({0.5f}), {});
    m.start(2, mono(std::vector<float>(100, 0.5f)), {});
    render(m, 10);
    // A finished voice keeps its status until forget() drops it, so its owner can still learn that
    // it ended.
    EXPECT_EQ(m.status(1).stage, VoiceStage::Finished);
    m.forget(1);
    m.stop(2);
    EXPECT_EQ(m.status(1).stage, VoiceStage::Unknown);
    EXPECT_EQ(m.status(2).stage, VoiceStage::Unknown);
    for (float v : render(m, 10)) EXPECT_EQ(v, 0.0f);
    // Checked again after a render, because a stopped voice must not report a stage once the mixer
    // has run.
    EXPECT_EQ(m.status(2).stage, VoiceStage::Unknown);
    EXPECT_EQ(m.voiceCount(), 0u);
}

}  // namespace
}  // namespace longshot
