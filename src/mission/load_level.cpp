/*
 * Hands the index it receives unchanged to the engine, and registers that call so scene controls
 * can reach it.
 */
#include "mission/load_level.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

void LoadLevel::LoadLevelByIndex(int index) { engine().loadScene(index); }

LONGSHOT_REGISTER(LoadLevel) {
    registerComponent<LoadLevel, Behaviour>("LoadLevel")
        .op("LoadLevelByIndex", &LoadLevel::LoadLevelByIndex);
}

}  // namespace longshot
