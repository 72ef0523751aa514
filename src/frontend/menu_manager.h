#pragma once
// The menu scene's manager, reduced for now to what starts a level: the first-run keys at
// creation, panel switching, the level choice of each mode, the run keys written at a start, the
// held background load of the level scene released 2.5 s later, and the free-coins reward.
// The rest of the menu (back navigation, shop, settings, briefing widgets) comes with its own work.
#include <memory>
#include <vector>

#include "frontend/rewards.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class UiButton;

class MenuManager : public QX_Behaviour {
public:
    static MenuManager* Instance();
    inline static Ref<MenuManager> GlobalRefrence;

    std::vector<Ref<SceneObject>> Refrences;  // panels by number: 3 briefing, 5 loading
    AssetRef<Rewards> RewardData;
    std::int32_t CurrentSelectedLevel = 0;
    std::int32_t CurrentSelectedStillMission = 0;
    std::int32_t CurrentSelectedZombieMission = 0;

    void EnablePanel(int panel);
    void SetMode(int mode);

    // Choosing a level: the pressed button's name is the level number.
    void SetLevelInfo();
    void SaveChallengeMode(int c);
    void SelectStillLevel();
    void SelectZombieLevel();

    // The start buttons: the late operation runs 0.1 s later.
    void SelectLevel();
    void StartChallenge();
    void StartStillMissions();
    void ZombieStart();
    void LateSelectLevel();
    void LateStartChallenge();
    void LateStartStillMissions();
    void LateZombieStart();

    void loadRewardAd(UiButton* btn);
    void freeCashReward();
    void showScene();

protected:
    void awake() override;

private:
    void showLoadingPanel(int level);
    void chooseStill(int s);
    void chooseZombie(int z);
    static int pressedButtonNumber();
    Sequence reenableButton(Ref<UiButton> btn);

    std::int32_t CurrentClickedIndex = 0;
    std::int32_t index = 0;
    std::shared_ptr<SceneLoad> sync;
};

}  // namespace longshot
