/*
 * Counts kills and, after a random delay for each, activates the enemy the counter then points at,
 * until the list runs out.
 */
#include "mission/wave_controller.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/random.h"
#include "platform/runtime/registry.h"

namespace longshot {

void WaveController::GotKillHandler() {
    ++CurrentlySpawned;
    invoke(&WaveController::Spawn, engine().random().range(kMinDelay, kMaxDelay));
}

void WaveController::Spawn() {
    // With four enemies the fourth kill raises the counter to 4, past the last entry 3, and the
    // wave brings in nobody else.
    if (CurrentlySpawned < 0 || static_cast<std::size_t>(CurrentlySpawned) >= Enemies.size()) return;
    if (SceneObject* e = Enemies[static_cast<std::size_t>(CurrentlySpawned)].get()) e->setActive(true);
}

LONGSHOT_REGISTER(WaveController) {
    registerComponent<WaveController, Behaviour>("WaveController")
        .field("Enemies", &WaveController::Enemies)
        .field("CurrentlySpawned", &WaveController::CurrentlySpawned)
        .op("GotKillHandler", &WaveController::GotKillHandler)
        .op("Spawn", &WaveController::Spawn);
}

}  // namespace longshot
