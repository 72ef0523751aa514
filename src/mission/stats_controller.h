#pragma once
// The run's statistics: kills, headshots and long-range kills, the challenges' on-screen counter
// and their completion rules, and the results screen's animated tally.
#include <cstdint>
#include <string>

#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class FpsPlayer;
class UiText;
class WeaponBehavior;

class StatsController : public QX_Behaviour {
public:
    static StatsController* Instance();
    inline static Ref<StatsController> GlobalRefrence;

    float LevelBonus = 0;
    std::int32_t TotalKills = 0;
    std::int32_t TotalHeadShots = 0;
    float TotalScore = 0;
    float XPGain = 0;
    std::int32_t _50mKills = 0;   // enemies that died at least 15 units from the player
    std::int32_t _200mKills = 0;  // cleared at creation; nothing else uses it
    Ref<UiText> Bonus;
    Ref<UiText> HeadShots;
    Ref<UiText> Total;
    Ref<UiText> XP;
    Ref<SceneObject> Continue;  // shown when the tally ends
    Ref<SceneObject> UIParent;  // the challenge counter's container
    Ref<UiText> Display;        // the challenge counter
    Ref<FpsPlayer> Player;
    Ref<WeaponBehavior> Gun;  // whose ammunition use challenge 8 shows

    void KillEvent();
    void HeadShotEvent();
    void CheckChallengeCompletion();
    void AmmoUsed(int Total);
    void ShowResults();
    void ContinueEnable();
    void ShowAmmo();

    // Kill distance at or beyond which an enemy's death counts towards _50mKills.
    static constexpr float kLongRangeDistance = 15;

protected:
    void awake() override;
    void lateUpdate() override;

private:
    bool showsAmmo_ = false;  // challenge 8: the counter shows the ammunition used
};

// Plain decimal text of the tally and counters: ints as digits, floats in shortest form.
std::string statText(std::int32_t value);
std::string statText(float value);

}  // namespace longshot
