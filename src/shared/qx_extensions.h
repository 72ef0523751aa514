#pragma once
// Scene-tree, layer, angle and collection chores shared by the game's components.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

struct QX_Extensions {
    // The object and every descendant, depth first.
    static void SetLayerRecursively(SceneObject& object, int layer);
    static bool ContainsLayer(LayerMask layermask, int layer);
    // Each direct child only.
    static void SetActiveChildren(SceneObject& object, bool value);
    // True only when the first object named like target's object, searching me and its
    // descendants depth first, is target itself.
    static bool isChild(const Transform& me, const Transform* target);
    static Vec3 NormalizeAngle(Vec3 eulerAngle);
    static Vec3 Difference(const Vec3& vector, const Vec3& otherVector) { return otherVector - vector; }
    static float ClampAngle(float angle, float min, float max);

    template <class T>
    static std::vector<T> Append(const std::vector<T>& arrayInitial, const std::vector<T>* arrayToAppend) {
        if (!arrayToAppend) throw std::invalid_argument("The appended object cannot be null");
        std::vector<T> out(arrayInitial);
        out.insert(out.end(), arrayToAppend->begin(), arrayToAppend->end());
        return out;
    }
    // A missing or empty list comes back itself, not copied.
    template <class T>
    static std::shared_ptr<std::vector<T>> vCopy(const std::shared_ptr<std::vector<T>>& list) {
        if (!list || list->empty()) return list;
        return std::make_shared<std::vector<T>>(*list);
    }
    template <class T>
    static std::vector<T> vToList(const std::vector<T>* array) {
        return array ? *array : std::vector<T>();
    }
    template <class T>
    static std::vector<T> vToArray(const std::vector<T>& list) {
        return list;
    }

private:
    static const Transform* FindChildByNameRecursive(const Transform& me, const std::string& name);
};

// A random range value: a float drawn uniformly between both ends, both included.
struct QX_MinMaxRange {
    float rangeStart = 0;
    float rangeEnd = 0;
    float GetRandomValue() const;
};

}  // namespace longshot
