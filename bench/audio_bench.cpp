// The mixer's cost: one second of 48 kHz stereo with N voices playing, mixed in device-sized
// blocks. Divide the time by N for the cost per playing source per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/mixer.h"

namespace longshot {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

std::shared_ptr<const AudioClip> tone(int rate, int channels) {
    std::vector<float> s(static_cast<std::size_t>(rate * channels));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.1f * std::sin(static_cast<float>(i) * 0.05f);
    return AudioClip::fromSamples(rate, channels, std::move(s));
}

// range(0): voices; range(1): 0 = clip at the mixer's rate and pitch 1, 1 = pitch 0.97 (every
// sample interpolated, as the game's shots are), 2 = a 22.05 kHz stereo clip.
void BM_MixOneSecond(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    auto clip = kind == 2 ? tone(22050, 2) : tone(kRate, 1);
    Mixer m(kRate);
    VoiceParams p;
    p.loop = true;
    p.gainLeft = p.gainRight = 0.5f;
    p.pitch = kind == 1 ? 0.97f : 1.0f;
    for (int v = 0; v < voices; ++v) m.start(static_cast<VoiceId>(v + 1), clip, p);
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        for (int done = 0; done < kRate; done += kBlock) m.render(out.data(), std::min(kBlock, kRate - done));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voices;
    state.counters["us_per_voice_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_MixOneSecond)
    ->ArgsProduct({{1, 8, 32, 128}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace longshot
