#pragma once
// The menu scene's manager: one panel at a time out of the designer's panel list, a back depth
// that `Back` walks down, the stored progress and settings applied at creation, the mode and
// level locks, the briefing panel, the level start (run keys, held background load released
// 2.5 s later) and the ads at fixed points of the navigation. The scene's buttons call its
// operations with the fixed arguments the designer sets on each button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/rewards.h"
#include "platform/render/sprite.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class AudioClip;
class AudioSource;
class PrefsStore;
class UiButton;
class UiImage;
class UiText;

class MenuManager : public QX_Behaviour {
public:
    static MenuManager* Instance();
    inline static Ref<MenuManager> GlobalRefrence;

    Ref<SceneObject> settingBtn;
    Ref<SceneObject> missionLock, challengeLock, zombieLock;
    Ref<SceneObject> missionBtn, challengeBtn, zombieBtn;
    Ref<SceneObject> backDefault;
    std::vector<Ref<SceneObject>> Refrences;  // panels by number
    std::int32_t CurrentActivePanel = 0;      // the back depth
    Ref<SceneObject> Weapons;                 // the shop's 3D weapon display
    Ref<UiImage> XPBar;
    AssetRef<Rewards> RewardData;
    Ref<UiText> _RamData;
    std::int32_t CurrentSelectedLevel = 0;
    std::vector<std::string> Objectives;
    std::vector<Ref<SceneObject>> Levels;
    std::vector<AssetRef<Sprite>> Guns;
    Ref<UiText> ObjectiveTarget;
    Ref<UiImage> CurrentGunImg;
    Ref<UiText> LevelReward;
    Ref<UiText> Xp;
    Ref<SceneObject> LevelStartButton;
    std::vector<Ref<SceneObject>> Challenges;
    Ref<UiText> ChallengeReward;
    Ref<UiText> ChallengeXp;
    Ref<SceneObject> ChallengeStartButton;
    std::vector<std::string> ChallengeObjectives;
    Ref<AudioSource> ClickSource;
    AssetRef<AudioClip> ClickSound;
    Ref<SceneObject> Sound, mute;
    AssetRef<Sprite> SoundOn, soundOnClicked, SoundOff, soundOffClicked;
    std::int32_t CurrentSelectedStillMission = 0;
    std::vector<Ref<SceneObject>> StillLevels;
    std::vector<std::string> StillObjectives;
    Ref<SceneObject> StillMissionsStartButton;
    std::int32_t CurrentSelectedZombieMission = 0;
    std::vector<Ref<SceneObject>> ZombieLevels;
    std::vector<std::string> ZombieObjectives;
    Ref<SceneObject> ZombieStartButton;
    std::vector<Ref<SceneObject>> Particles;
    bool LockLevel = false;
    float CurrentXp = 0;
    std::int32_t CurrentCash = 0;
    std::int32_t CurrentActiveQualityIndex = 0;
    std::vector<Ref<SceneObject>> CurrentQualityActive;
    Ref<SceneObject> QualitySwitchInProgress;
    Ref<SceneObject> VideoNotAvailable;
    // Optional: a filled image that follows the level scene's load while the loading panel shows.
    Ref<UiImage> LoadingBar;

    // Panels and navigation.
    void EnablePanel(int index);
    void SetManualActivePanel(int index);
    void PanelIncrement();
    void Back();
    void BackFromModeHandle();
    void Exit();
    void AudioControl(int value);
    void SwitchQuality(int index);
    void callSettingAd();
    void hideSettingAd();
    void hideModeAd();
    void hideQuitAds();
    void VideoNotAvailableActive();
    void VideoNotAvailableDeActive();
    void ActiveParticles(float value);
    void setLevelInfoPanelBool(bool value);
    void setBackButtonShop(SceneObject* backBtn);
    void backShopOnLevelInfo(SceneObject* backBtn);
    // Developer command: empties the preferences store.
    void Delete();

    // Mode and level selection.
    void unlockModes();
    void LevelStatus();
    void StillLevelStatus();
    void ChallengeStatus();
    void ZombieLevelStatus();
    void SetLevelInfo();
    void SaveChallengeMode(int Currentindex);
    void SelectStillLevel();
    void SelectZombieLevel();
    void SelectLevel();
    void StartChallenge();
    void StartStillMissions();
    void ZombieStart();
    void LateSelectLevel();
    void LateStartChallenge();
    void LateStartStillMissions();
    void LateZombieStart();
    void SetMode(int index);
    void setCurrentOpenedMode(int index);
    void StillMissionMode();
    void EnableSurvivalMode();
    void CompleteObjectiveTypeOnWeaponClick();
    void UpdateGunSprite();
    void ShowTutorial();
    void showInterstitialOnMode();
    void loadRewardAd(UiButton* btn);
    void freeCashReward();
    void showScene();

    // Plays the click over whatever the click source plays.
    void playClick();
    // The level scene load in progress, if any.
    const std::shared_ptr<SceneLoad>& loadInProgress() const { return sync; }
    int openedMode() const { return currentOpenedMode; }
    bool levelInfoPanel() const { return isLeveInfoPanel; }

protected:
    void awake() override;
    void update() override;

private:
    PrefsStore& prefs() const;
    void storyShortcut();
    void enableSettingButton(bool active);
    void activeStartButtonOnBack();
    void showQuitAds();
    void showModeAd();
    void hidePanelAds();
    void DisableSettingChangeMessage();
    void showInterstitalMode();
    void showLoadingPanel(int level);
    void showReward(int row);
    void typeObjective(const std::vector<std::string>& list, int entry);
    void showChosenGun();
    void showSoundButtons(bool on);
    static int pressedButtonNumber();
    static void lockLevelButtons(PrefsStore& p, const std::vector<Ref<SceneObject>>& buttons, const char* prefix);
    Sequence reenableButton(Ref<UiButton> btn);

    std::int32_t currentOpenedMode = 0;
    bool isLeveInfoPanel = false;
    std::int32_t CurrentClickedIndex = 0;
    std::int32_t index = 0;
    std::shared_ptr<SceneLoad> sync;
    double loadStartedAt = 0;
};

}  // namespace longshot
