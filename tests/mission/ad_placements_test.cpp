/*
 * Starts the game at the splash scene with the network forced on or off, then counts entries in
 * the ads journal to learn which banners, interstitials and rewarded videos were asked for. The
 * tests let engine time pass so that the ads manager can start and load its ads before a mission
 * or the menu needs them. Journal counts keep growing over a run, so a test that follows several
 * placements compares differences rather than totals.
 */
#include <gtest/gtest.h>

#include "frontend/menu_manager.h"
#include "mission/gameplay_manager.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/ui/ui_button.h"
#include "services/ads_manager.h"
#include "services/scenario_checks.h"

namespace longshot {
namespace {

struct AdPlacements : ::testing::Test {
    std::unique_ptr<Engine> engine;

    // The network answer is set before the splash loads, so the ads manager already finds it when
    // it starts. Mode and level are stored as well, ready for the tests that load a mission scene.
    void boot(bool network) {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
        Device::of(*engine).setNetworkOverride(network);
        engine->prefs().setInt(keys::Mode, keys::StoryMode);
        engine->prefs().setInt(keys::CurrentLevel, 1);
        engine->loadScene(scenes::Splash);
    }
    int shows(const char* what) { return adsJournalCount(*engine, what); }
    GamePlayManager& gm() { return *GamePlayManager::Instance(); }
};

TEST_F(AdPlacements, NothingIsShownWithoutNetwork) {
    boot(false);
    engine->runSeconds(4.1);
    engine->loadScene(scenes::MissionA);
    engine->runSeconds(1.0);
    gm().Pause();
    gm().Resume();
    gm().GameComplete();
    gm().showCompletePanel();
    engine->runSeconds(3.5);
    gm().showInterstitial();
    // The manager does exist, so the zero counts below mean that it held back, not that it was
    // absent.
    EXPECT_TRUE(Ads_Manager::Instance);
    EXPECT_EQ(shows("initialise"), 0);
    EXPECT_EQ(shows(".show"), 0);
}

// Journal lines of each kind that the call adds.
struct Counts {
    // Shows and hides are counted apart because a hide can be journaled for a banner that was not
    // on screen.
    int topShow, topHide, largeShow, largeHide, interstitial;
};

TEST_F(AdPlacements, ABannerIsShownOnlyOnceItHasLoaded) {
    boot(true);
    engine->runSeconds(0.35);  // the ads manager has started and asked for its banners
    ASSERT_EQ(shows("initialise"), 1);
    // Loading the mission this early is the point of the test: the banners have been requested but
    // none has arrived.
    engine->loadScene(scenes::MissionA);  // a level started before any banner came back
    engine->runFrames(2);
    EXPECT_EQ(shows("banner.show"), 0);
    engine->runSeconds(1.0);
    ASSERT_GE(shows("banner.loaded"), 4);
    gm().Pause();
    EXPECT_EQ(shows("banner.show size=mediumRectangle pos=bottomRight"), 1);
}

TEST_F(AdPlacements, EachPlacementAsksForItsBanners) {
    boot(true);
    engine->runSeconds(4.1);
    engine->loadScene(scenes::MissionA);
    auto counts = [&] {
        // A declined interstitial counts too, so the last number tells whether one was asked for,
        // whatever the answer.
        return Counts{shows("banner.show size=standard pos=top"), shows("banner.hide size=standard pos=top"),
                      shows("banner.show size=mediumRectangle pos=bottomRight"),
                      shows("banner.hide size=mediumRectangle pos=bottomRight"),
                      shows("interstitial.show") + shows("interstitial.declined")};
    };
    Counts last = counts();
    // Checks what was added since the previous call and then moves the baseline. The calls
    // therefore depend on their order, and leaving one out would add its entries to the next.
    auto expectAdded = [&](const char* what, Counts want) {
        const Counts now = counts();
        EXPECT_EQ(now.topShow - last.topShow, want.topShow) << what;
        EXPECT_EQ(now.topHide - last.topHide, want.topHide) << what;
        EXPECT_EQ(now.largeShow - last.largeShow, want.largeShow) << what;
        EXPECT_EQ(now.largeHide - last.largeHide, want.largeHide) << what;
        EXPECT_EQ(now.interstitial - last.interstitial, want.interstitial) << what;
        last = now;
    };
    engine->runFrames(2);
    // Play shows the top banner and hides the large one, even though the large one has not been
    // shown yet.
    expectAdded("in-level", {1, 0, 0, 1, 0});
    gm().Pause();
    // A panel reverses the two banners and also asks for an interstitial.
    expectAdded("panel", {0, 1, 1, 0, 1});
    gm().Resume();
    expectAdded("back to play", {1, 0, 0, 1, 0});
    gm().GameComplete();
    gm().showCompletePanel();
    // The result panel at first just clears the top banner; the large one and the interstitial
    // wait for the end of the sequence.
    expectAdded("result", {0, 1, 0, 0, 0});
    engine->runSeconds(3.2);
    expectAdded("end of the completion sequence", {0, 1, 1, 0, 1});
    gm().Next();
    // The loading step makes the same banner swap as a panel, but without an interstitial.
    expectAdded("loading", {0, 1, 1, 0, 0});
}

TEST_F(AdPlacements, ARewardedVideoPaysFiveHundredCoinsOnceThroughTheMenu) {
    boot(true);
    engine->runSeconds(4.1);
    ASSERT_EQ(engine->activeScene()->buildIndex(), scenes::Menu);
    engine->runSeconds(1.0);
    const int before = engine->prefs().getInt(keys::Coins, -1);
    SceneObject* btnObject = engine->findObject("/Canvas/Panels/Home/FreeCoins");
    ASSERT_TRUE(btnObject);
    UiButton* btn = btnObject->getComponent<UiButton>();
    MenuManager::Instance()->loadRewardAd(btn);
    // The button is locked while the video loads, which prevents a second request, and is released
    // once it is ready.
    EXPECT_FALSE(btn->interactable);
    engine->runSeconds(0.4);
    EXPECT_TRUE(btn->interactable);
    engine->runSeconds(8.0);
    EXPECT_EQ(shows("rewarded.reward"), 1);
    EXPECT_EQ(engine->prefs().getInt(keys::Coins), before + 500);
    // The extra time would expose a late second payment: a balance that went from 0 to 500 must
    // still be 500.
    engine->runSeconds(5.0);
    EXPECT_EQ(engine->prefs().getInt(keys::Coins), before + 500);
    EXPECT_GE(shows("rewarded.load"), 2);  // the next video is on its way
}

TEST_F(AdPlacements, ARewardEarnedInALevelGrantsNothing) {
    boot(true);
    engine->runSeconds(4.1);
    engine->loadScene(scenes::MissionA);
    engine->runSeconds(1.0);
    const int before = engine->prefs().getInt(keys::Coins, 0);
    // Calls the manager directly, with the mission scene loaded instead of the menu.
    Ads_Manager::Instance->showRewardedVideo();
    engine->runSeconds(8.0);
    // The reward was really earned, so an unfinished video cannot be why the balance stays the
    // same.
    EXPECT_EQ(shows("rewarded.reward"), 1);
    EXPECT_EQ(engine->prefs().getInt(keys::Coins, 0), before);
}

}  // namespace
}  // namespace longshot
