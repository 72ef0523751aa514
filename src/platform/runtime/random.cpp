/*
 * Maps 64-bit Mersenne Twister output onto caller-given float and integer ranges; the shared
 * generator starts from seed 1.
 */
#include "platform/runtime/random.h"

namespace longshot {

float Random::range(float min, float max) {
    // 2^32 - 1 steps so that both ends can come out.
    const double u = static_cast<double>(next()) / 4294967295.0;
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
}

int Random::rangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Widened to 64 bits first: INT_MIN to INT_MAX spans 4294967295, which would overflow int.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(engine_() % span));
}

Random& Random::global() {
    static Random r;
    return r;
}

}  // namespace longshot
