#pragma once
// Brings in the next enemy of a wave a few seconds after each kill. Entry 0 is never activated
// by the controller; the first kill brings in entry 1.
#include <cstdint>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class WaveController : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Enemies;
    std::int32_t CurrentlySpawned = 0;

    void GotKillHandler();
    // Activates the entry the counter names when it runs, so two kills before it skip one.
    void Spawn();

    static constexpr float kMinDelay = 2;
    static constexpr float kMaxDelay = 5;
};

}  // namespace longshot
