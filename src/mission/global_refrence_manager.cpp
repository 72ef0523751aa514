/*
 * Resolves the scene's shared instance through the static handle and forwards a scene control's
 * quality index to the platform, with registration exposing both the sound field and the switch by
 * name.
 */
#include "mission/global_refrence_manager.h"

#include "platform/render/render_settings.h"
#include "platform/runtime/registry.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

GlobalRefrenceManager* GlobalRefrenceManager::Instance() { return findInstance(GlobalRefrence); }

// The index goes through unchanged, so it must be a level the platform's quality settings know.
void GlobalRefrenceManager::SwitchQuality(int index) {
    guarded([&] { QualitySettings::setQualityLevel(index); }, "SwitchQuality");
}

LONGSHOT_REGISTER(GlobalRefrenceManager) {
    registerComponent<GlobalRefrenceManager, QX_Behaviour>("GlobalRefrenceManager")
        .annotate(qxClassHeader("Global Refrence Manager"))
        .field("DoorOpenClose", &GlobalRefrenceManager::DoorOpenClose)
        .op("SwitchQuality", &GlobalRefrenceManager::SwitchQuality);
}

}  // namespace longshot
