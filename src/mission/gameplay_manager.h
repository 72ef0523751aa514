#pragma once
// The mission run manager of every level scene: starts the run, pauses and resumes it, ends it in
// success or failure, pays the first completion, shows the result panels in their timed order
// with the ad placements, and leaves the scene by restart, the menu or the next level. Whether a
// mission is won or lost is decided elsewhere (kill counting, mode rules, scene events).
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/rewards.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class CanvasGroupManager;
class UiText;

class GamePlayManager : public QX_Behaviour {
public:
    static GamePlayManager* Instance();
    inline static Ref<GamePlayManager> GlobalRefrence;

    Ref<UiText> info;
    Ref<SceneObject> controlPanel;
    // 0 pause, 1 mission complete, 2 mission failed, 3 health offer, 4 loading,
    // 5 after-completion screen, 6 after-failure screen.
    std::vector<Ref<SceneObject>> Panel_Refrences;
    Ref<CanvasGroupManager> CrossHair;
    AssetRef<Rewards> RewardData;
    Ref<SceneObject> StatsPanel;  // the results screen; its first child carries the results sound
    std::int32_t CurrentLevel = 0;
    LayerMask ActionCamLayerMask = kAllLayers;
    bool GameDone = false;  // the run has ended either way; the player takes no more damage
    bool IsSkipped = false;
    bool IsCompleted = false;

    void disableLoadingStart();
    void Pause();
    void Resume();
    void EnablePanel(int index);
    void DisableAllPanel();
    void Restart();
    void Home();
    void LoadScene(int index);
    void GameComplete();
    void GameFailed();
    void ShowRewarded();
    void GiveHealth();
    void Next();
    void callNextLevel(int levelNumber);

    void Complete();
    void Stats();
    void showCompletePanel();
    void showFailPanel();
    void showInterstitial();
    void Skip();

    bool isFailed() const { return failed; }
    int nextLevel() const { return nextOpenedLevel; }

protected:
    void awake() override;
    void start() override;

private:
    void applyAudioSetting();
    void pauseAllSound();
    void panels(int show);  // hides every panel, then shows `show` (-1: none)

    void showGamePlayAd();
    void hidePanelAd();
    void showPanelAd();
    void hideGamePlayAds();
    void showLoadingAd();

    void callLevelStartAnalytics();
    void callLevelCompleteAnalytics();
    void callLevelFailAnalytics();

    void nextStory();
    void nextChallenge();
    void nextStill(int s);
    void nextZombie(int z);
    // Inside Next the surrounding guard covers it.
    void callNextLevelUnguarded(int levelNumber);

    Sequence nextLevelSequence();
    Sequence completionSequence();
    Sequence failureSequence();

    bool failed = false;
    std::int32_t nextOpenedLevel = 0;
};

}  // namespace longshot
