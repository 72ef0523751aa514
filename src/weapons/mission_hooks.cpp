#include "weapons/mission_hooks.h"

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {

WeaponMissionHooks& weaponMissionHooks() {
    static WeaponMissionHooks hooks;
    return hooks;
}

void missionGameFailed(Engine& engine) {
    if (auto& hook = weaponMissionHooks().gameFailed) {
        hook(engine);
        return;
    }
    // Without the mission library's hook the run manager is still reached by its registered name.
    const TypeInfo* type = Registry::instance().find("GamePlayManager");
    if (!type) return;
    Component* manager = engine.findFirst(*type);
    const OpInfo* op = manager ? type->findOp("GameFailed") : nullptr;
    if (op) op->call(*manager, Arg{});
}

void missionInfoText(Engine& engine, std::string_view text) {
    if (auto& hook = weaponMissionHooks().infoText) hook(engine, text);
}

}  // namespace longshot
