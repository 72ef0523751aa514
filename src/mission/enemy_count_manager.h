#pragma once
// The kill counter of a kill-target mission: counts the kills that enemies' death lists report,
// shows remaining/total on its counter text, reports each kill to the statistics on its own
// object, can reveal enemies one by one, arms the kill camera for the last enemy of a still
// mission and, one second after the last kill, invokes the level's completion list.
#include <cstdint>
#include <vector>

#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class StatsController;
class UiText;

class EnemyCountManager : public QX_Behaviour {
public:
    Ref<UiText> DebugText;                  // the on-screen counter
    std::vector<Ref<SceneObject>> AllEnemy;  // the enemies that must die, in reveal order
    EventList CompleteAction;
    std::int32_t TotalEnemyToKill = 0;
    std::int32_t CurrentlyKilled = 0;
    std::int32_t BonusKills = 0;
    std::int32_t RemainingEnemies = 0;
    Ref<StatsController> Stats;

    void EnemyGotKillHandler();
    void EnemyGotKillHandlerWithNextOn();
    void BonusGotKill();
    void CheckCompletion();
    void ShowPanel();
    void ActionCamEvent();

protected:
    void awake() override;
    void onEnable() override;

private:
    void countKill(bool revealNext);
};

}  // namespace longshot
