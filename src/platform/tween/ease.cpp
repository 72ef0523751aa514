/*
 * Turns progress into eased progress with one switch over the curve. Small helpers give the in
 * forms of the power, sine, exponential and back families; most out forms mirror them as 1 - in(1
 * - t), and most in-out forms join two half-size copies. Elastic curves, bounce curves and a few
 * others are written out directly. The name table at the end serves both the enum registration and
 * easeName, which indexes it by the enum's value, so the table has to keep the enum's order.
 */
#include "platform/tween/ease.h"

#include <cmath>
#include <numbers>

#include "platform/runtime/registry.h"

namespace longshot {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The usual overshoot constants: about 10 % past the end for back curves.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

// Four parabolas of equal steepness that meet at height 1. Since n equals d squared, the first
// reaches 1 at t = 1/d, where the second gives 0.25 + 0.75 = 1 as well. Changing n, d or one
// offset alone would make the curve jump at a join.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In and in-out forms built from a curve's in form, so each family is written once.
template <class In>
float inOut(float t, In in) {
    // With inQuad, t = 0.25 gives in(0.5) / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875. The
    // halves meet at 0.5 because in(1) is 1.
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

float inQuad(float t) { return t * t; }
float inCubic(float t) { return t * t * t; }
float inSine(float t) { return 1 - std::cos(t * kPi / 2); }
// Without the test, t = 0 would give 2^-10, about 0.001, instead of 0.
float inExpo(float t) { return t <= 0 ? 0.0f : std::exp2(10 * t - 10); }
float inBack(float t) { return (kBack + 1) * t * t * t - kBack * t * t; }

}  // namespace

float ease(Ease curve, float t) {
    t = t < 0 ? 0.0f : (t > 1 ? 1.0f : t);
    // The exact end points: exponential and elastic curves only approach them.
    if (t == 0.0f) return 0.0f;
    if (t == 1.0f) return 1.0f;
    switch (curve) {
        case Ease::Linear: return t;
        case Ease::InQuad: return inQuad(t);
        case Ease::OutQuad: return 1 - inQuad(1 - t);
        case Ease::InOutQuad: return inOut(t, inQuad);
        case Ease::InCubic: return inCubic(t);
        case Ease::OutCubic: return 1 - inCubic(1 - t);
        case Ease::InOutCubic: return inOut(t, inCubic);
        case Ease::InSine: return inSine(t);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InExpo: return inExpo(t);
        case Ease::OutExpo: return 1 - std::exp2(-10 * t);
        case Ease::InOutExpo: return inOut(t, inExpo);
        case Ease::InBack: return inBack(t);
        case Ease::OutBack: return 1 - inBack(1 - t);
        // The in-out back curve uses a larger overshoot than its halves would give.
        case Ease::InOutBack: {
            // Both branches give 0.5 at t = 0.5 whatever c is, so the overshoot can change without
            // opening a gap in the middle.
            const float c = kBackInOut;
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c + 1) * 2 * t - c)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
        }
        case Ease::InElastic: return -std::exp2(10 * t - 10) * std::sin((t * 10 - 10.75f) * kElastic);
        case Ease::OutElastic: return std::exp2(-10 * t) * std::sin((t * 10 - 0.75f) * kElastic) + 1;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::exp2(20 * t - 10) * std::sin((20 * t - 11.125f) * kElasticInOut)) / 2
                            : (std::exp2(-20 * t + 10) * std::sin((20 * t - 11.125f) * kElasticInOut)) / 2 + 1;
        case Ease::InBounce: return 1 - outBounce(1 - t);
        case Ease::OutBounce: return outBounce(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    // Reached only by a value that matches no enumerator, which then eases linearly.
    return t;
}

namespace {
const std::vector<std::pair<std::string, std::int64_t>>& easeNames() {
    static const std::vector<std::pair<std::string, std::int64_t>> names = {
        {"Linear", 0},
        {"InQuad", 1}, {"OutQuad", 2}, {"InOutQuad", 3},
        {"InCubic", 4}, {"OutCubic", 5}, {"InOutCubic", 6},
        {"InSine", 7}, {"OutSine", 8}, {"InOutSine", 9},
        {"InExpo", 10}, {"OutExpo", 11}, {"InOutExpo", 12},
        {"InBack", 13}, {"OutBack", 14}, {"InOutBack", 15},
        {"InElastic", 16}, {"OutElastic", 17}, {"InOutElastic", 18},
        {"InBounce", 19}, {"OutBounce", 20}, {"InOutBounce", 21},
    };
    return names;
}
}  // namespace

const char* easeName(Ease curve) {
    const auto& names = easeNames();
    // A negative value turns into a huge index here, so it also ends up as "?".
    const auto i = static_cast<std::size_t>(curve);
    return i < names.size() ? names[i].first.c_str() : "?";
}

LONGSHOT_REGISTER(Ease) {
    registerEnum<Ease>("Ease", easeNames());
}

}  // namespace longshot
