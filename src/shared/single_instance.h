#pragma once
// The single-instance accessor of the game's managers: the recorded instance, or, when none is
// recorded or its object was destroyed, the first one found in the loaded scenes (then recorded).
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"

namespace longshot {

template <class T>
T* findInstance(Ref<T>& recorded) {
    if (T* t = recorded.get()) return t;
    Engine* e = Engine::current();
    T* found = e ? e->findFirst<T>() : nullptr;
    recorded.reset(found);
    return found;
}

// For the surviving objects: records `self` at its creation and marks its object to survive scene
// loads; a later copy (a reloaded scene bringing another) destroys its own object instead.
// Returns whether `self` is the survivor.
template <class T>
bool claimSurvivor(Ref<T>& recorded, T& self) {
    if (T* current = recorded.get(); current && current != &self) {
        self.object().destroy();
        return false;
    }
    recorded.reset(&self);
    self.object().persistent = true;
    return true;
}

}  // namespace longshot
