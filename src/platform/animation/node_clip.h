#pragma once
// Clips imported with models: per node, keyed translation, rotation (quaternions) and scale,
// each interpolated linearly (rotations spherically) or held in steps. An animator state plays
// one by name from the clip source on its object (a model instance).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/math.h"

namespace longshot {

class SceneObject;
struct Pose;

enum class KeyInterpolation { Linear, Step };

template <class V>
struct KeyTrack {
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    std::vector<float> times;  // seconds, ascending
    std::vector<V> values;
    bool empty() const { return times.empty(); }
};

struct NodeTrack {
    std::string target;  // path of the node under the animated object; "" is the object itself
    KeyTrack<Vec3> translation;
    KeyTrack<Quat> rotation;
    KeyTrack<Vec3> scale;
};

struct NodeClip {
    std::string name;
    float length = 0;  // the last key's time
    std::vector<NodeTrack> tracks;
};

Vec3 sampleTrack(const KeyTrack<Vec3>& track, float time);
Quat sampleTrack(const KeyTrack<Quat>& track, float time);

// What an animator asks for a clip named in its controller: the model instance on its object.
class ClipSource {
public:
    virtual ~ClipSource() = default;
    virtual std::shared_ptr<const NodeClip> findClip(std::string_view name) const = 0;
    // The object the clip's targets are found under.
    virtual SceneObject* clipRoot() const = 0;
};

}  // namespace longshot
