/*
 * Scene-tree walks, layer tests and angle folding for the game's components. The functions keep no
 * state between calls, and the tree walks recurse through direct children. Only the random draw
 * depends on the running engine.
 */
#include "shared/qx_extensions.h"

#include <algorithm>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

void QX_Extensions::SetLayerRecursively(SceneObject& object, int layer) {
    object.layer = layer;
    for (auto& c : object.children()) SetLayerRecursively(*c, layer);
}

bool QX_Extensions::ContainsLayer(LayerMask layermask, int layer) {
    // Setting a bit the mask already holds leaves it unchanged, which is the test. The layer first
    // wraps into 0..31, so -1 tests bit 31 and 33 tests bit 1.
    return layermask == (layermask | layerBit(((layer % 32) + 32) % 32));
}

void QX_Extensions::SetActiveChildren(SceneObject& object, bool value) {
    // A snapshot: activation notifications may add or remove children.
    std::vector<Ref<SceneObject>> children;
    for (auto& c : object.children()) children.emplace_back(c.get());
    for (auto& c : children)
        if (c) c->setActive(value);
}

const Transform* QX_Extensions::FindChildByNameRecursive(const Transform& me, const std::string& name) {
    if (me.object().name == name) return &me;
    for (std::size_t i = 0; i < me.childCount(); ++i)
        if (const Transform* t = FindChildByNameRecursive(*me.child(i), name)) return t;
    return nullptr;
}

bool QX_Extensions::isChild(const Transform& me, const Transform* target) {
    if (!target) return false;
    return FindChildByNameRecursive(me, target->object().name) == target;
}

Vec3 QX_Extensions::NormalizeAngle(Vec3 e) {
    // Folds each axis by one turn at most: 270 becomes -90, but 900 becomes 540 and stays outside
    // -180..180.
    for (int i = 0; i < 3; ++i) {
        if (e[i] > 180.0f) e[i] -= 360.0f;
        else if (e[i] < -180.0f) e[i] += 360.0f;
    }
    return e;
}

float QX_Extensions::ClampAngle(float angle, float min, float max) {
    while (angle < -360.0f) angle += 360.0f;
    while (angle > 360.0f) angle -= 360.0f;
    // std::clamp needs its low bound not above its high one, so a max below min is raised to min,
    // and min is the result.
    return std::clamp(angle, min, std::max(min, max));
}

float QX_MinMaxRange::GetRandomValue() const {
    Engine* e = Engine::current();
    Random& r = e ? e->random() : Random::global();
    return r.range(rangeStart, rangeEnd);
}

LONGSHOT_REGISTER(QX_MinMaxRange) {
    registerRecord<QX_MinMaxRange>("QX_MinMaxRange")
        .field("rangeStart", &QX_MinMaxRange::rangeStart)
        .field("rangeEnd", &QX_MinMaxRange::rangeEnd);
}

}  // namespace longshot
