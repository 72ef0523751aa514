#pragma once
// Small helpers shared by the world scripting components.
#include "platform/runtime/scene_object.h"

namespace longshot::world {

// Components that need a companion on their own object (a box volume, an audio source) place it
// there when it is missing, so the start-up steps always find one.
template <class T>
T& require(SceneObject& object) {
    if (T* t = object.getComponent<T>()) return *t;
    return *object.addComponent<T>();
}

// The layer test of the volume components: the mask's bit for the layer, read as a signed 32-bit
// value, must be above zero, so layer 31 (the sign bit) never passes.
inline bool passesLayerTest(LayerMask mask, int layer) {
    return static_cast<std::int32_t>(mask & layerBit(layer)) > 0;
}

inline void setActive(const Ref<SceneObject>& o, bool value) {
    if (SceneObject* p = o.get()) p->setActive(value);
}

}  // namespace longshot::world
