#include "mission/enemy_count_manager.h"

#include <string>

#include "mission/stats_controller.h"
#include "platform/enemy/enemy_health.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/target_indicator.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "weapons/kill_camera.h"

namespace longshot {

namespace {

std::string counterText(int remaining, int total) { return std::to_string(remaining) + "/" + std::to_string(total); }

// Hands the last enemy to the kill camera: the next hit on an enemy starts the bullet shot.
void armKillCamera(SceneObject* target);

}  // namespace

void EnemyCountManager::awake() {
    TotalEnemyToKill = static_cast<std::int32_t>(AllEnemy.size());
    CurrentlyKilled = 0;
    if (!AllEnemy.empty()) need(DebugText, "DebugText").text = counterText(TotalEnemyToKill, TotalEnemyToKill);
    Stats = object().getComponent<StatsController>();
}

void EnemyCountManager::onEnable() { Stats = object().getComponent<StatsController>(); }

void EnemyCountManager::EnemyGotKillHandler() { countKill(false); }

void EnemyCountManager::EnemyGotKillHandlerWithNextOn() { countKill(true); }

void EnemyCountManager::countKill(bool revealNext) {
    ++CurrentlyKilled;
    // Without the statistics beside it the count stops here, before the completion test.
    need(Stats, "StatsController on the counter's object").KillEvent();

    if (revealNext && CurrentlyKilled >= 0 && static_cast<std::size_t>(CurrentlyKilled) < AllEnemy.size())
        if (SceneObject* next = AllEnemy[static_cast<std::size_t>(CurrentlyKilled)].get()) next->setActive(true);

    RemainingEnemies = TotalEnemyToKill - CurrentlyKilled;
    CheckCompletion();
    // At 0 the counter keeps its last value.
    if (TotalEnemyToKill - CurrentlyKilled > 0)
        need(DebugText, "DebugText").text = counterText(TotalEnemyToKill - CurrentlyKilled, TotalEnemyToKill);

    if (engine().prefs().getInt(keys::Mode, 0) == keys::StillMode) invoke(&EnemyCountManager::ActionCamEvent, 1.0f);
}

void EnemyCountManager::BonusGotKill() {
    ++BonusKills;
    need(Stats, "StatsController on the counter's object").KillEvent();
}

void EnemyCountManager::CheckCompletion() {
    // Exactly the total: a second report of the last enemy does not complete again.
    if (TotalEnemyToKill != CurrentlyKilled) return;
    invoke(&EnemyCountManager::ShowPanel, 1.0f);
    // Hides the objective markers.
    if (IndicatorPanel* panel = engine().findFirst<IndicatorPanel>())
        if (SceneObject* parent = panel->object().parent()) parent->setActive(false);
}

void EnemyCountManager::ShowPanel() { CompleteAction.invoke(); }

void EnemyCountManager::ActionCamEvent() {
    // Read when it runs, a second after the kill: a further kill in that second changes it.
    if (RemainingEnemies != 1) return;
    // The last entry still in the scene. A body of an enemy killed out of list order lies there
    // until it is removed; the one still standing is the target, and only when none stands does
    // the last body serve.
    SceneObject* target = nullptr;
    for (auto it = AllEnemy.rbegin(); it != AllEnemy.rend(); ++it) {
        SceneObject* e = it->get();
        if (!e) continue;
        if (!target) target = e;
        const EnemyHealth* health = e->getComponentInChildren<EnemyHealth>(true);
        if (!health || !health->dead()) {
            target = e;
            break;
        }
    }
    armKillCamera(target);
}

namespace {
void armKillCamera(SceneObject* target) {
    PlayActionCam& cam = need(PlayActionCam::Instance(), "PlayActionCam");
    cam.ActionCam = true;
    cam.FirstBullet = true;
    need(FreezeScene::Instance(), "FreezeScene").TargetEnemy = target;
}
}  // namespace

LONGSHOT_REGISTER(EnemyCountManager) {
    registerComponent<EnemyCountManager, QX_Behaviour>("EnemyCountManager")
        .annotate(qxClassHeader("Enemy Count Manager"))
        .field("DebugText", &EnemyCountManager::DebugText)
        .field("AllEnemy", &EnemyCountManager::AllEnemy)
        .field("CompleteAction", &EnemyCountManager::CompleteAction)
        .field("TotalEnemyToKill", &EnemyCountManager::TotalEnemyToKill)
        .field("CurrentlyKilled", &EnemyCountManager::CurrentlyKilled)
        .field("BonusKills", &EnemyCountManager::BonusKills)
        .field("RemainingEnemies", &EnemyCountManager::RemainingEnemies)
        .field("Stats", &EnemyCountManager::Stats)
        .op("EnemyGotKillHandler", &EnemyCountManager::EnemyGotKillHandler)
        .op("EnemyGotKillHandlerWithNextOn", &EnemyCountManager::EnemyGotKillHandlerWithNextOn)
        .op("BonusGotKill", &EnemyCountManager::BonusGotKill)
        .op("CheckCompletion", &EnemyCountManager::CheckCompletion)
        .op("ShowPanel", &EnemyCountManager::ShowPanel)
        .op("ActionCamEvent", &EnemyCountManager::ActionCamEvent);
}

}  // namespace longshot
