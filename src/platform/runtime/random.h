#pragma once
// The one seedable generator behind every random draw, so a run with a seed repeats.
#include <cstdint>
#include <random>

namespace longshot {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed) { engine_.seed(seed); }

    // Uniform in [min, max], both ends included.
    float range(float min, float max);
    // Uniform integer in [min, maxExclusive); min when the range is empty.
    int rangeInt(int min, int maxExclusive);
    float value() { return range(0.0f, 1.0f); }  // [0, 1]
    std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

    static Random& global();

private:
    std::mt19937_64 engine_;
};

}  // namespace longshot
