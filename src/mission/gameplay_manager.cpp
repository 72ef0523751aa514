/*
 * Steers one level run from its start to the loading of the next. Panels, sound, crosshair, clock
 * and ads are switched together as the run is paused, resumed, won or lost. GameComplete pays a
 * first-time reward and GameFailed marks the loss; both queue the later screens with delayed
 * calls. Next reads the stored mode, writes the following level to the preferences and hands its
 * scene to nextLevelSequence. The preferences carry mode, level and weather from one scene to the
 * next, so they are written before the load starts.
 */
#include "mission/gameplay_manager.h"

#include "frontend/always_active.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_text.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/analytics_names.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {

// These are positions in Panel_Refrences, so the list must hold at least seven entries in exactly
// this order.
constexpr int kPausePanel = 0;
constexpr int kCompletePanel = 1;
constexpr int kFailedPanel = 2;
constexpr int kHealthPanel = 3;
constexpr int kLoadingPanel = 4;
constexpr int kAfterCompletionPanel = 5;
constexpr int kAfterFailurePanel = 6;

constexpr float kRefilledHitPoints = 120;
constexpr int kNonStoryReward = 1000;

void writeTutorialDone(PrefsStore& p) {
    // Both keys are written together, so the tutorial counts as finished for code that tests
    // either one.
    p.setString(keys::Tutorial, keys::Done);
    p.setString(keys::TutorialDone, keys::Done);
}

}  // namespace

GamePlayManager* GamePlayManager::Instance() { return findInstance(GlobalRefrence); }

// ---- sound ----------------------------------------------------------------------------------

void GamePlayManager::applyAudioSetting() {
    // Works in both directions: it pauses sound when the setting is off and releases it when on. A
    // missing setting counts as on, and any value other than On counts as off.
    AudioSystem::of(engine()).setPaused(engine().prefs().getString(keys::Audio, keys::On) != keys::On);
}

void GamePlayManager::pauseAllSound() { AudioSystem::of(engine()).setPaused(true); }

// ---- lifecycle ------------------------------------------------------------------------------

void GamePlayManager::awake() {
    guarded([&] {
        applyAudioSetting();
        // Read once at creation; GameComplete later uses this copy to pick the reward row.
        CurrentLevel = engine().prefs().getInt(keys::CurrentLevel, 0);
    }, "creation");
}

void GamePlayManager::start() {
    guarded([&] {
        applyAudioSetting();
        callLevelStartAnalytics();
        showGamePlayAd();
    }, "start");
}

// ---- panels ---------------------------------------------------------------------------------

void GamePlayManager::panels(int show) {
    // Closing everything before opening one keeps at most one listed panel active. A negative
    // number opens none: panels(-1) just clears the screen, and panels(0) leaves the pause panel
    // alone on it.
    for (std::size_t i = 0; i < Panel_Refrences.size(); ++i)
        at(Panel_Refrences, static_cast<long long>(i)).setActive(false);
    if (show >= 0) at(Panel_Refrences, show).setActive(true);
}

void GamePlayManager::EnablePanel(int index) {
    guarded([&] { panels(index); }, "EnablePanel");
}

void GamePlayManager::DisableAllPanel() {
    guarded([&] { panels(-1); }, "DisableAllPanel");
}

// Not guarded: it runs as a plain scene call at level start-up.
void GamePlayManager::disableLoadingStart() { at(Panel_Refrences, kLoadingPanel).setActive(false); }

// ---- pause and resume -----------------------------------------------------------------------

void GamePlayManager::Pause() {
    guarded([&] {
        need(CrossHair, "CrossHair").DeactiveGroup();
        pauseAllSound();
        // Scaled waits, such as the one in nextLevelSequence, stand still from here until the
        // scale is 1 again. Sequences that wait in real seconds run on.
        engine().clock().timeScale = 0;
        panels(kPausePanel);
        showPanelAd();
    }, "Pause");
}

void GamePlayManager::Resume() {
    guarded([&] {
        need(CrossHair, "CrossHair").ActivateGroup();
        // Re-applies the player's setting instead of simply releasing the sound, so a player who
        // switched audio off still hears nothing after a pause.
        applyAudioSetting();
        engine().clock().timeScale = 1;
        panels(-1);
        hidePanelAd();
    }, "Resume");
}

// Resembles Pause but leaves the time scale and the ads alone.
void GamePlayManager::ShowRewarded() {
    guarded([&] {
        need(CrossHair, "CrossHair").DeactiveGroup();
        pauseAllSound();
        panels(kHealthPanel);
    }, "ShowRewarded");
}

void GamePlayManager::GiveHealth() {
    guarded([&] {
        need(CrossHair, "CrossHair").ActivateGroup();
        // Sets the hit points, it does not add to them: a player at 40 ends at 120, and so does
        // one at 100.
        need(engine().findFirst<FpsPlayer>(), "player rig").hitPoints = kRefilledHitPoints;
        applyAudioSetting();
    }, "GiveHealth");
}

// ---- leaving the scene ----------------------------------------------------------------------

void GamePlayManager::Restart() {
    guarded([&] {
        // The clock belongs to the engine and not to the scene, so a 0 left by Pause is cleared
        // here before the level starts over.
        engine().clock().timeScale = 1;
        // Switched on directly instead of through panels(), so whatever panel is open stays open
        // with it.
        at(Panel_Refrences, kLoadingPanel).setActive(true);
        engine().loadScene(need(object().scene(), "scene").buildIndex());
    }, "Restart");
}

void GamePlayManager::Home() {
    guarded([&] {
        need(AlwaysActive::Instance(), "persistent holder").ComingFromGamePlay = false;
        // As in Restart, a pause must not carry over into the scene being opened.
        engine().clock().timeScale = 1;
        at(Panel_Refrences, kLoadingPanel).setActive(true);
        engine().loadScene(scenes::Menu);
    }, "Home");
}

void GamePlayManager::LoadScene(int index) {
    guarded([&] { engine().loadScene(index); }, "LoadScene");
}

// ---- the end of the run ---------------------------------------------------------------------

void GamePlayManager::GameComplete() {
    guarded([&] {
        // Once the failure panel is up, a late completion is ignored: no reward, no panel, no
        // event.
        if (at(Panel_Refrences, kFailedPanel).activeInHierarchy()) return;

        IsCompleted = true;
        pauseAllSound();
        need(CrossHair, "CrossHair").DeactiveGroup();
        need(controlPanel, "controlPanel").setActive(false);
        GameDone = true;

        // Both delays count from now, so the statistics follow the completion panel by 2.45
        // seconds.
        invoke(&GamePlayManager::Complete, 1.5f);
        invoke(&GamePlayManager::Stats, 3.95f);

        // Only the first completion finds its key missing, so only it pays.
        PrefsStore& p = engine().prefs();
        const int mode = p.getInt(keys::Mode, 0);
        if (mode == keys::StoryMode) {
            const int n = p.getInt(keys::CurrentLevel, 0);
            // The key is built from mode and level number, so each level of each mode pays
            // separately.
            const std::string key = keys::completionKey(keys::StoryMode, n);
            if (!p.hasKey(key)) {
                p.setString(key, keys::Done);
                const int coins = p.getInt(keys::Coins, 0);
                const float xp = p.getFloat(keys::CurrentXP, 0.0f);
                // Levels count from 1 and rows from 0: level 4 is paid from row 3. With 200 coins
                // and a BonusReward of 500 the store ends at 700, and Xp is added in the same way.
                const Data& row = at(need(RewardData.get(), "RewardData").RewardsList, CurrentLevel - 1);
                p.setInt(keys::Coins, coins + row.BonusReward);
                p.setFloat(keys::CurrentXP, xp + row.Xp);
            }
            // Stands outside the first-time test, so a replay of level 4 writes the key again with
            // the same value.
            if (n == 4) p.setString(keys::ChallegeUnlock, keys::Done);
        } else if (mode == keys::ChallengeMode || mode == keys::StillMode || mode == keys::ZombieMode) {
            // Each mode keeps its level number under its own key. The number has to come from the
            // key of the mode being played, or the wrong level would be marked as done.
            const char* levelKey = mode == keys::ChallengeMode ? keys::CurrentChallenge
                                   : mode == keys::StillMode   ? keys::CurrentStillLevel
                                                               : keys::CurrentZombieLevel;
            const std::string key = keys::completionKey(mode, p.getInt(levelKey, 0));
            if (!p.hasKey(key)) {
                p.setString(key, keys::Done);
                // These modes pay a flat sum and no experience: 250 coins become 1250 the first
                // time, and a replay adds nothing.
                p.setInt(keys::Coins, p.getInt(keys::Coins, 0) + kNonStoryReward);
            }
        }

        callLevelCompleteAnalytics();
    }, "GameComplete");
}

void GamePlayManager::GameFailed() {
    guarded([&] {
        // Failure is ignored once the completion panel shows. The failed flag also stops a second
        // report from queuing the statistics and sending the event again.
        if (at(Panel_Refrences, kCompletePanel).activeInHierarchy() || failed) return;

        failed = true;
        invoke(&GamePlayManager::Stats, 2.95f);

        // The sound is looked up as the first child of StatsPanel, so the order of its children
        // matters. It is muted now, before the delayed Stats call activates the panel.
        SceneObject& resultsSound = need(need(StatsPanel, "StatsPanel").child(0), "results sound object");
        need(resultsSound.getComponent<AudioSource>(), "results sound").mute = true;

        GameDone = true;
        need(CrossHair, "CrossHair").DeactiveGroup();
        panels(kFailedPanel);
        pauseAllSound();

        callLevelFailAnalytics();
    }, "GameFailed");
}

void GamePlayManager::Complete() {
    // Runs as the delayed half of GameComplete, 1.5 seconds after the win; panels() closes
    // anything opened in between.
    guarded([&] { panels(kCompletePanel); }, "Complete");
}

void GamePlayManager::Stats() {
    guarded([&] {
        // A missing StatsPanel is tolerated here, while GameFailed requires one.
        if (SceneObject* stats = StatsPanel.get()) stats->setActive(true);
    }, "Stats");
}

void GamePlayManager::showCompletePanel() {
    guarded([&] {
        // After a failure the completion sequence must not start, as its panel would replace the
        // failure panel.
        if (failed) return;
        startSequence("completionSequence", completionSequence());
        // The small banner goes at once, not after the sequence's three-second wait.
        hideGamePlayAds();
    }, "showCompletePanel");
}

void GamePlayManager::showFailPanel() {
    guarded([&] { startSequence("failureSequence", failureSequence()); }, "showFailPanel");
}

Sequence GamePlayManager::completionSequence() {
    // Real seconds, so the wait ends even at time scale 0. The panel opens at 3 seconds and the ad
    // is requested at about 3.1, when the panel is already up.
    co_await waitRealSeconds(3.0f);
    panels(kAfterCompletionPanel);
    co_await waitRealSeconds(0.1f);
    showPanelAd();
    co_await nextFrame();
}

Sequence GamePlayManager::failureSequence() {
    // Also real time, but longer than after a win, and here the panel and the ad come in the same
    // step.
    co_await waitRealSeconds(6.5f);
    panels(kAfterFailurePanel);
    showPanelAd();
    co_await nextFrame();
}

void GamePlayManager::Skip() { IsSkipped = true; }

// ---- the next level -------------------------------------------------------------------------

void GamePlayManager::Next() {
    guarded([&] {
        // The mode is read from the store at the moment of the call. Still and zombie steps take
        // their level as an argument because the preceding mode also enters them with a starting
        // value: nextStory passes 0 and nextStill passes -1. An unknown mode does nothing.
        switch (engine().prefs().getInt(keys::Mode)) {
            case keys::StoryMode: nextStory(); break;
            case keys::ChallengeMode: nextChallenge(); break;
            case keys::StillMode: nextStill(engine().prefs().getInt(keys::CurrentStillLevel)); break;
            case keys::ZombieMode: nextZombie(engine().prefs().getInt(keys::CurrentZombieLevel)); break;
            default: break;
        }
    }, "Next");
}

void GamePlayManager::nextStory() {
    PrefsStore& p = engine().prefs();
    const int n = p.getInt(keys::CurrentLevel);
    if (n == 10) {
        // The last story level leads into the first still mission.
        p.setInt(keys::Mode, keys::StillMode);
        // Passing 0 makes nextStill store mission 1 and open its scene. The mode is written first,
        // so the next scene finds mode and level in agreement.
        nextStill(0);
        return;
    }
    // A stored level outside the table (a damaged store) leads nowhere: nothing is written.
    const int scene = scenes::storyScene(n + 1);
    const int weather = scenes::storyWeather(n + 1);
    if (scene < 0 || weather < 0) return;
    // Level and weather are stored together, after both lookups have succeeded, so the store never
    // pairs a new level with the old weather here. From level 3 this stores 4 and opens
    // storyScene(4).
    p.setInt(keys::CurrentLevel, n + 1);
    p.setInt(keys::CurrentWeather, weather);
    callNextLevelUnguarded(scene);
}

void GamePlayManager::nextChallenge() {
    PrefsStore& p = engine().prefs();
    const int c = p.getInt(keys::CurrentChallenge);
    const int scene = scenes::challengeScene(c + 1);
    const int weather = scenes::challengeWeather(c + 1);
    // Challenge 9 is let through whatever the lookup of number 10 gives, because it goes to the
    // menu and uses neither value. For the others nothing is written if either lookup is negative.
    if (c != 9 && (scene < 0 || weather < 0)) return;
    writeTutorialDone(p);
    if (c == 9) {
        need(AlwaysActive::Instance(), "persistent holder").ComingFromGamePlay = false;
        // nextLevelSequence waits in scaled time, so at a time scale of 0 the trip to the menu
        // would never finish its wait.
        engine().clock().timeScale = 1;
        callNextLevelUnguarded(scenes::Menu);
        return;
    }
    p.setInt(keys::CurrentChallenge, c + 1);
    p.setInt(keys::CurrentWeather, weather);
    callNextLevelUnguarded(scene);
}

void GamePlayManager::nextStill(int s) {
    PrefsStore& p = engine().prefs();
    writeTutorialDone(p);
    if (s == 12) {
        // The last still mission leads into the first zombie level.
        p.setInt(keys::CurrentWeather, scenes::ZombieWeather);
        p.setInt(keys::Mode, keys::ZombieMode);
        nextZombie(-1);
        return;
    }
    // From mission 5 this stores 6 and opens stillScene(6). The stored weather is not changed.
    p.setInt(keys::CurrentStillLevel, s + 1);
    callNextLevelUnguarded(scenes::stillScene(s + 1));
}

void GamePlayManager::nextZombie(int z) {
    PrefsStore& p = engine().prefs();
    // Stored zombie levels count from 0 but the scene lookup from 1, hence z + 2 for the next
    // scene: from level 3, level 4 is stored and zombieScene(5) opens. On entry from the still
    // missions z is -1, which stores 0 and opens zombieScene(1).
    const int scene = scenes::zombieScene(z + 2);
    // As with the challenges, the last level is exempt from the lookup test because it opens no
    // scene.
    if (z != 9 && scene < 0) return;
    writeTutorialDone(p);
    p.setInt(keys::CurrentWeather, scenes::ZombieWeather);
    if (z == 9) {
        // After the last zombie level only the stored mode moves on; the scene stays.
        p.setInt(keys::Mode, keys::ChallengeMode);
        return;
    }
    p.setInt(keys::CurrentZombieLevel, z + 1);
    callNextLevelUnguarded(scene);
}

void GamePlayManager::callNextLevel(int levelNumber) {
    guarded([&] { callNextLevelUnguarded(levelNumber); }, "callNextLevel");
}

void GamePlayManager::callNextLevelUnguarded(int levelNumber) {
    // Kept in a member because the sequence reads it after its two-second wait; a further call
    // during that wait changes which scene is loaded. The per-mode steps call this form directly,
    // since Next already guards them.
    nextOpenedLevel = levelNumber;
    startSequence("nextLevelSequence", nextLevelSequence());
}

Sequence GamePlayManager::nextLevelSequence() {
    // Added over any open panel, as in Restart, so the results stay active beneath the loading
    // panel during the wait.
    at(Panel_Refrences, kLoadingPanel).setActive(true);
    showLoadingAd();
    // Scaled time: a pause during the wait holds the load until the run resumes.
    co_await waitSeconds(2.0f);
    engine().loadSceneAsync(nextOpenedLevel, false);
    co_await nextFrame();
}

void GamePlayManager::showInterstitial() {
    guarded([&] {
        if (Ads_Manager* ads = Ads_Manager::Instance.get()) ads->ShowInterstitial();
    }, "showInterstitial");
}

// ---- ad placements --------------------------------------------------------------------------

void GamePlayManager::showGamePlayAd() {
    // During play the small banner is up and the large one hidden; panels swap the two. Without an
    // ads manager none of the ad calls here does anything.
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) {
        ads->ShowSmallBannerTop();
        ads->HideLargeBannerBR();
    }
}

void GamePlayManager::hidePanelAd() {
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) {
        // Ends in the same state as showGamePlayAd, undoing the banner swap of showPanelAd when
        // the run resumes.
        ads->HideLargeBannerBR();
        ads->ShowSmallBannerTop();
    }
}

void GamePlayManager::showPanelAd() {
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) {
        ads->ShowLargeBannerBR();
        ads->HideSmallBannerTop();
        // Besides swapping banners this asks for an interstitial, so Pause and both end sequences
        // request one each time.
        ads->ShowInterstitial();
    }
}

void GamePlayManager::hideGamePlayAds() {
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) ads->HideSmallBannerTop();
}

void GamePlayManager::showLoadingAd() {
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) {
        // The same swap as showPanelAd but without the interstitial, so the loading screen asks
        // for none.
        ads->ShowLargeBannerBR();
        ads->HideSmallBannerTop();
    }
}

// ---- analytics ------------------------------------------------------------------------------

void GamePlayManager::callLevelStartAnalytics() {
    if (AnalyticsManager* a = AnalyticsManager::instance.get()) {
        const PrefsStore& p = engine().prefs();
        // An empty name means there is nothing to report, and the event is dropped. The name comes
        // from the stored mode and progress, so it has to be built before Next moves them on; the
        // complete and fail events follow the same rule.
        if (std::string name = analyticsLevelName(p.getInt(keys::Mode), p); !name.empty()) a->LevelStartEvent(name);
    }
}

void GamePlayManager::callLevelCompleteAnalytics() {
    if (AnalyticsManager* a = AnalyticsManager::instance.get()) {
        const PrefsStore& p = engine().prefs();
        if (std::string name = analyticsLevelName(p.getInt(keys::Mode), p); !name.empty()) a->LevelCompleteEvent(name);
    }
}

void GamePlayManager::callLevelFailAnalytics() {
    if (AnalyticsManager* a = AnalyticsManager::instance.get()) {
        const PrefsStore& p = engine().prefs();
        if (std::string name = analyticsLevelName(p.getInt(keys::Mode), p); !name.empty()) a->LevelFailedEvent(name);
    }
}

LONGSHOT_REGISTER(GamePlayManager) {
    // The operations are registered under string names that do not follow a renamed member. The
    // per-mode steps are not registered, so they are reached through Next, while callNextLevel
    // opens a scene without changing the stored progress.
    registerComponent<GamePlayManager, QX_Behaviour>("GamePlayManager")
        .annotate(qxClassHeader("Game Play Manager"))
        .field("info", &GamePlayManager::info)
        .field("controlPanel", &GamePlayManager::controlPanel)
        .field("Panel_Refrences", &GamePlayManager::Panel_Refrences)
        .field("CrossHair", &GamePlayManager::CrossHair)
        .field("RewardData", &GamePlayManager::RewardData)
        .field("StatsPanel", &GamePlayManager::StatsPanel)
        .field("CurrentLevel", &GamePlayManager::CurrentLevel)
        .field("ActionCamLayerMask", &GamePlayManager::ActionCamLayerMask)
        .field("GameDone", &GamePlayManager::GameDone)
        .field("IsSkipped", &GamePlayManager::IsSkipped)
        .field("IsCompleted", &GamePlayManager::IsCompleted)
        .op("disableLoadingStart", &GamePlayManager::disableLoadingStart)
        .op("Pause", &GamePlayManager::Pause)
        .op("Resume", &GamePlayManager::Resume)
        .op("EnablePanel", &GamePlayManager::EnablePanel)
        .op("DisableAllPanel", &GamePlayManager::DisableAllPanel)
        .op("Restart", &GamePlayManager::Restart)
        .op("Home", &GamePlayManager::Home)
        .op("LoadScene", &GamePlayManager::LoadScene)
        .op("GameComplete", &GamePlayManager::GameComplete)
        .op("GameFailed", &GamePlayManager::GameFailed)
        .op("ShowRewarded", &GamePlayManager::ShowRewarded)
        .op("GiveHealth", &GamePlayManager::GiveHealth)
        .op("Next", &GamePlayManager::Next)
        .op("callNextLevel", &GamePlayManager::callNextLevel)
        .op("Complete", &GamePlayManager::Complete)
        .op("Stats", &GamePlayManager::Stats)
        .op("showCompletePanel", &GamePlayManager::showCompletePanel)
        .op("showFailPanel", &GamePlayManager::showFailPanel)
        .op("showInterstitial", &GamePlayManager::showInterstitial)
        .op("Skip", &GamePlayManager::Skip);
}

}  // namespace longshot
