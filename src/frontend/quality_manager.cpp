/*
 * Reads the stored quality level once, in awake(), and switches the listed objects on for level 1
 * and off for level 0.
 */
#include "frontend/quality_manager.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

QualityManager* QualityManager::Instance() { return findInstance(GlobalRefrence); }

void QualityManager::awake() {
    // With nothing stored the level is 0, so the objects are switched off by default.
    CurrentActiveQuality = engine().prefs().getInt(keys::Quality, 0);
    // Only the two known levels switch anything; another value leaves the scene as authored.
    if (CurrentActiveQuality != 0 && CurrentActiveQuality != 1) return;
    // A later change of the stored level has no effect on these objects until awake() runs for a
    // new instance.
    for (Ref<SceneObject>& o : ObjectsToChange) need(o, "object to change").setActive(CurrentActiveQuality == 1);
}

LONGSHOT_REGISTER(QualityManager) {
    registerComponent<QualityManager, QX_Behaviour>("QualityManager")
        .annotate(qxClassHeader("Quality Manager"))
        .field("ObjectsToChange", &QualityManager::ObjectsToChange)
        .field("CurrentActiveQuality", &QualityManager::CurrentActiveQuality);
}

}  // namespace longshot
