/*
 * Samples transform curves and model clips into a pose, mixes two poses and writes the result to
 * the transforms. A pose has one entry per object, with a flag for each channel that was driven,
 * so position, rotation and scale can come from different sources. Sampling again into the same
 * pose overwrites the channels it drives; no transform changes until apply.
 */
#include "platform/animation/transform_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/node_clip.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

Vec3 sampleKeys(const std::vector<AnimKey>& keys, float time) {
    if (keys.empty()) return Vec3(0);
    if (time <= keys.front().time) return keys.front().value;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const AnimKey& a = keys[i - 1];
        const AnimKey& b = keys[i];
        // Keys must ascend in time. Between keys at 1 s and 3 s, time 1.5 gives t = 0.25. Two
        // later keys at the same time make a jump: from that time on the second one counts.
        if (time < b.time) {
            const float span = b.time - a.time;
            const float t = span > 0 ? (time - a.time) / span : 1.0f;
            return a.value + (b.value - a.value) * t;
        }
    }
    return keys.back().value;
}

float lastKeyTime(const std::vector<TransformCurve>& curves) {
    float last = 0;
    // Only the last key of each list is read, which relies on their ascending order.
    for (const TransformCurve& c : curves)
        for (const auto* keys : {&c.position, &c.rotation, &c.scale})
            if (!keys->empty()) last = std::max(last, keys->back().time);
    return last;
}

float clipTime(float time, float length, bool loop) {
    // Also keeps fmod from dividing by zero, which would give NaN.
    if (length <= 0) return 0;
    if (loop) {
        const float t = std::fmod(time, length);
        // fmod keeps the sign of the time: -0.5 in a 2 s loop gives -0.5, moved up to 1.5. A time
        // of exactly 2 wraps to 0.
        return t < 0 ? t + length : t;
    }
    return std::clamp(time, 0.0f, length);
}

// The reference holds only until the next call, since adding an entry may move the others.
Pose::Entry& Pose::entryFor(SceneObject* target) {
    for (Entry& e : entries)
        if (e.target == target) return e;
    entries.push_back(Entry{});
    entries.back().target = target;
    return entries.back();
}

void Pose::sample(SceneObject& root, const std::vector<TransformCurve>& curves, float time) {
    for (const TransformCurve& c : curves) {
        SceneObject* target = c.target.empty() ? &root : root.findChild(c.target);
        if (!target) continue;
        Entry& e = entryFor(target);
        if (!c.position.empty()) {
            e.hasPosition = true;
            e.position = sampleKeys(c.position, time);
        }
        if (!c.rotation.empty()) {
            e.hasRotation = true;
            // The angles are interpolated before the conversion, so keys a full turn apart spin
            // the object once; between quaternions that turn would vanish.
            e.rotation = euler(sampleKeys(c.rotation, time));
        }
        if (!c.scale.empty()) {
            e.hasScale = true;
            e.scale = sampleKeys(c.scale, time);
        }
    }
}

void Pose::sample(const NodeClip& clip, const std::vector<SceneObject*>& targets, float time) {
    for (std::size_t i = 0; i < clip.tracks.size() && i < targets.size(); ++i) {
        if (!targets[i]) continue;
        const NodeTrack& t = clip.tracks[i];
        Entry& e = entryFor(targets[i]);
        if (!t.translation.empty()) e.hasPosition = true, e.position = sampleTrack(t.translation, time);
        if (!t.rotation.empty()) e.hasRotation = true, e.rotation = sampleTrack(t.rotation, time);
        if (!t.scale.empty()) e.hasScale = true, e.scale = sampleTrack(t.scale, time);
    }
}

Pose Pose::blend(const Pose& from, const Pose& to, float w) {
    w = clamp01(w);
    Pose out;
    auto find = [](const Pose& p, SceneObject* t) -> const Entry* {
        for (const Entry& e : p.entries)
            if (e.target == t) return &e;
        return nullptr;
    };
    auto add = [&](SceneObject* t) {
        // An object found in both poses is mixed once, when its `from` entry is met.
        for (const Entry& e : out.entries)
            if (e.target == t) return;
        const Entry* a = find(from, t);
        const Entry* b = find(to, t);
        const Transform& tr = t->transform();
        Entry r;
        r.target = t;
        r.hasPosition = (a && a->hasPosition) || (b && b->hasPosition);
        r.hasRotation = (a && a->hasRotation) || (b && b->hasRotation);
        r.hasScale = (a && a->hasScale) || (b && b->hasScale);
        // Where one pose does not drive a channel, the object's present local value takes its
        // place. With only `to` giving x = 6, an object at x = 2 and w = 0.25, the result is 3.
        const Vec3 pa = a && a->hasPosition ? a->position : tr.localPosition();
        const Vec3 pb = b && b->hasPosition ? b->position : tr.localPosition();
        const Quat qa = a && a->hasRotation ? a->rotation : tr.localRotation();
        const Quat qb = b && b->hasRotation ? b->rotation : tr.localRotation();
        const Vec3 sa = a && a->hasScale ? a->scale : tr.localScale();
        const Vec3 sb = b && b->hasScale ? b->scale : tr.localScale();
        r.position = pa + (pb - pa) * w;
        r.rotation = glm::slerp(qa, qb, w);
        r.scale = sa + (sb - sa) * w;
        out.entries.push_back(r);
    };
    for (const Entry& e : from.entries) add(e.target);
    for (const Entry& e : to.entries) add(e.target);
    return out;
}

void Pose::apply() const {
    for (const Entry& e : entries) {
        Transform& t = e.target->transform();
        // Channels without a flag hold filler values and must not be written.
        if (e.hasPosition) t.setLocalPosition(e.position);
        if (e.hasRotation) t.setLocalRotation(e.rotation);
        if (e.hasScale) t.setLocalScale(e.scale);
    }
}

LONGSHOT_REGISTER(TransformCurve) {
    registerRecord<AnimKey>("AnimKey").field("time", &AnimKey::time).field("value", &AnimKey::value);
    registerRecord<TransformCurve>("TransformCurve")
        .field("target", &TransformCurve::target)
        .field("position", &TransformCurve::position)
        .field("rotation", &TransformCurve::rotation)
        .field("scale", &TransformCurve::scale);
}

}  // namespace longshot
