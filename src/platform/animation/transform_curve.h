#pragma once
// Keyframed transform curves: local position, rotation (Euler degrees) and scale keys on the
// animated object or on a named child, interpolated linearly. Animation controllers and the
// animation player both sample them into poses.
#include <string>
#include <vector>

#include "platform/runtime/math.h"

namespace longshot {

class SceneObject;
struct NodeClip;

struct AnimKey {
    float time = 0;  // seconds from the start of the clip
    Vec3 value{0, 0, 0};
};

struct TransformCurve {
    std::string target;              // child path under the animated object; "" is the object itself
    std::vector<AnimKey> position;   // local position
    std::vector<AnimKey> rotation;   // local Euler angles, degrees
    std::vector<AnimKey> scale;      // local scale
};

// The value at `time`: the first key's before it, the last key's after the last, linear between.
// Keys are in time order.
Vec3 sampleKeys(const std::vector<AnimKey>& keys, float time);
// The time of the last key of any curve (0 when there are none).
float lastKeyTime(const std::vector<TransformCurve>& curves);

// The local pose of the objects that curves drive.
struct Pose {
    struct Entry {
        SceneObject* target = nullptr;
        bool hasPosition = false, hasRotation = false, hasScale = false;
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
    };
    std::vector<Entry> entries;

    // Adds what `curves` say at `time`, for targets found under `root`.
    void sample(SceneObject& root, const std::vector<TransformCurve>& curves, float time);
    // Adds what an imported clip says at `time`; `targets` holds each track's object (null:
    // not found), resolved once by the caller.
    void sample(const NodeClip& clip, const std::vector<SceneObject*>& targets, float time);
    // Linear blend from `from` to `to` by w in 0..1; a channel that only one side drives blends
    // with the object's current value.
    static Pose blend(const Pose& from, const Pose& to, float w);
    void apply() const;

private:
    Entry& entryFor(SceneObject* target);
};

// Time within a clip of `length`: wrapped when looping, held at the end otherwise.
float clipTime(float time, float length, bool loop);

}  // namespace longshot
