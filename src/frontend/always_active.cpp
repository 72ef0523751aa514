/*
 * Shares one recorded holder between awake, where each new holder goes through claimSurvivor, and
 * Instance, which looks one up on demand.
 */
#include "frontend/always_active.h"

#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "shared/single_instance.h"

namespace longshot {

AlwaysActive* AlwaysActive::Instance() {
    // Read before findInstance, which may fill recorded_: only a holder found by this call still
    // needs the persistent mark.
    const bool wasRecorded = static_cast<bool>(recorded_);
    AlwaysActive* found = findInstance(recorded_);
    if (found && !wasRecorded) found->object().persistent = true;
    return found;
}

void AlwaysActive::awake() { claimSurvivor(recorded_, *this); }

LONGSHOT_REGISTER(AlwaysActive) {
    registerComponent<AlwaysActive, Behaviour>("AlwaysActive")
        .field("ComingFromGamePlay", &AlwaysActive::ComingFromGamePlay)
        .field("Fix", &AlwaysActive::Fix);
}

}  // namespace longshot
