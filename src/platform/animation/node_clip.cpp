/*
 * Samples keyed tracks at a time: finds the key at or before it, then mixes in the next one, and
 * holds the end values outside the keys' range.
 */
#include "platform/animation/node_clip.h"

#include <algorithm>

namespace longshot {

namespace {

// The key pair around `time` and the share of the way from the first to the second.
template <class V>
std::size_t locate(const KeyTrack<V>& t, float time, float& f) {
    f = 0;
    if (time <= t.times.front()) return 0;
    if (time >= t.times.back()) return t.times.size() - 1;
    // The time lies strictly between the first and last key here, so key i + 1 exists. For keys at
    // 0, 1 and 3, time 1.5 gives i = 1 and f = 0.25.
    const auto it = std::upper_bound(t.times.begin(), t.times.end(), time);
    const std::size_t i = static_cast<std::size_t>(it - t.times.begin()) - 1;
    const float span = t.times[i + 1] - t.times[i];
    f = t.interpolation == KeyInterpolation::Step || span <= 0 ? 0.0f : (time - t.times[i]) / span;
    return i;
}

}  // namespace

Vec3 sampleTrack(const KeyTrack<Vec3>& t, float time) {
    if (t.empty()) return Vec3(0);
    float f = 0;
    const std::size_t i = locate(t, time, f);
    // With fewer values than times, the last value is held.
    if (f <= 0 || i + 1 >= t.values.size()) return t.values[std::min(i, t.values.size() - 1)];
    return t.values[i] + (t.values[i + 1] - t.values[i]) * f;
}

Quat sampleTrack(const KeyTrack<Quat>& t, float time) {
    if (t.empty()) return Quat(1, 0, 0, 0);
    float f = 0;
    const std::size_t i = locate(t, time, f);
    if (f <= 0 || i + 1 >= t.values.size()) return t.values[std::min(i, t.values.size() - 1)];
    return glm::normalize(glm::slerp(t.values[i], t.values[i + 1], f));
}

}  // namespace longshot
