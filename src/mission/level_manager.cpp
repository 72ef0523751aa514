/*
 * Matches the stored level and the object's own scene against a fixed table, then activates the
 * matching row's content root and any cut scene tied to that level.
 */
#include "mission/level_manager.h"

#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {
struct StoryContent {
    int level;
    int scene;
    int entry;  // into Levels
};
// Entries count separately per scene: level 6 is the second MissionB row and uses Levels[1], while
// level 5 uses Levels[2] in MissionC. Levels 0 and 1 have no row, so they activate nothing here.
constexpr StoryContent kContent[] = {
    {2, scenes::MissionB, 0}, {3, scenes::MissionC, 0}, {4, scenes::MissionC, 1},
    {5, scenes::MissionC, 2}, {6, scenes::MissionB, 1}, {7, scenes::MissionC, 3},
    {8, scenes::MissionC, 4}, {9, scenes::MissionB, 2}, {10, scenes::MissionC, 5},
};
}  // namespace

void LevelManager::awake() {
    guarded([&] {
        const int level = engine().prefs().getInt(keys::CurrentLevel, 0);
        const Scene* own = object().scene();
        const int scene = own ? own->buildIndex() : -1;
        for (const StoryContent& c : kContent) {
            if (c.level != level || c.scene != scene) continue;
            if (level == 2 || level == 6) need(cutSceneLevel2And6, "cutSceneLevel2And6").setActive(true);
            // Level 9 shares its scene with levels 2 and 6, so their cut scene is switched off
            // before its own starts.
            if (level == 9) {
                need(cutSceneLevel2And6, "cutSceneLevel2And6").setActive(false);
                need(cutSceneLevel9, "cutSceneLevel9").setActive(true);
            }
            at(Levels, c.entry).setActive(true);
        }
    }, "creation");
}

LONGSHOT_REGISTER(LevelManager) {
    registerComponent<LevelManager, Behaviour>("LevelManager")
        .field("Levels", &LevelManager::Levels)
        .field("cutSceneLevel2And6", &LevelManager::cutSceneLevel2And6)
        .field("cutSceneLevel9", &LevelManager::cutSceneLevel9);
}

}  // namespace longshot
