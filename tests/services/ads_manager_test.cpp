/*
 * Drives Ads_Manager against a local ads service and judges it mainly by the journal of requests
 * that service keeps. Each test sets the network state, creates a manager, runs enough frames for
 * loads to finish, then calls the manager's methods and counts journal entries. Ad timing comes
 * from the settings given to the engine, while the unit identifiers are copied onto the manager
 * itself. The reward callback is static, so the fixture installs it for each test and clears it
 * afterwards.
 */
#include "services/ads_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ads/ads_settings.h"
#include "platform/ads/local_ads_service.h"
#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_system.h"
#include "services/scenario_checks.h"

namespace longshot {
namespace {

// Loads take 5 frames; the interstitial cap is off unless a test turns it on.
AdsSettings testSettings() {
    // At 0.02 s a frame, the 0.1 s latency and the 0.1 s headless close are 5 frames each, and a
    // rewarded video of 1 s is 50.
    AdsSettings s;
    s.ids = {"app-x", "banner-x", "inter-x", "reward-x", "banner-test", "inter-test", "reward-test", false};
    s.service.latencySeconds = 0.1;
    s.service.interstitialSessionGraceSeconds = 0;
    s.service.interstitialMinIntervalSeconds = 0;
    s.service.rewardedSeconds = 1;
    s.service.headlessCloseSeconds = 0.1;
    return s;
}

struct AdsManagerFixture : ::testing::Test {
    Engine engine;
    Scene* scene = engine.newScene();
    int rewards = 0;

    AdsManagerFixture() {
        log::setQuiet(true);
        AdsSettings::use(engine, testSettings());
        Ads_Manager::rewardEarned = [this] { ++rewards; };
    }
    // The callback is static and captures this fixture, so leaving it set would keep a pointer to
    // a destroyed object.
    ~AdsManagerFixture() override { Ads_Manager::rewardEarned = nullptr; }

    void network(bool up) { Device::of(engine).setNetworkOverride(up); }
    // A shorter text matches more entries: "banner.hide" counts the hides of all banners, while
    // adding size and position narrows it to one.
    int journal(const char* text) { return adsJournalCount(engine, text); }
    LocalAdsService& ads() { return LocalAdsService::of(engine); }
    // A manager as the splash has it: created, then switched on; its start runs on the next frame.
    Ads_Manager* manager(AdsSettings settings = testSettings()) {
        SceneObject* o = scene->createObject("ads");
        auto* m = o->addComponent<Ads_Manager>();
        m->appID = settings.ids.appId;
        m->bannerID = settings.ids.bannerId;
        m->interstitialID = settings.ids.interstitialId;
        m->rewardedInterstitialID = settings.ids.rewardedId;
        m->enableTestMode = settings.ids.enableTestMode;
        // The fields have to be set before this frame, because the manager's start runs in it and,
        // with a network, requests the ads at once.
        engine.frame();
        return m;
    }
    // One frame more than the five a load takes.
    void loadFrames() { engine.runFrames(6); }
};

TEST_F(AdsManagerFixture, StartingWithoutNetworkTheFirstShowOnlyInitialisesAndTheNextShowsOnceLoaded) {
    network(false);
    Ads_Manager* m = manager();
    EXPECT_FALSE(m->isAdInitialized);
    m->ShowSmallBannerTop();
    EXPECT_EQ(journal("initialise"), 0) << "no network: nothing at all";

    network(true);
    m->ShowSmallBannerTop();
    EXPECT_TRUE(m->isAdInitialized);
    EXPECT_EQ(journal("initialise app=app-x"), 1);
    EXPECT_EQ(journal("banner.show"), 0) << "the first request only initialises";

    // No frame has run since the initialisation, so the load cannot have finished and this call
    // must leave no show in the journal.
    m->ShowSmallBannerTop();
    EXPECT_EQ(journal("banner.show"), 0) << "not loaded yet";
    loadFrames();
    EXPECT_TRUE(m->SmallBannerOnceLoadedTop);
    m->ShowSmallBannerTop();
    EXPECT_EQ(journal("banner.show size=standard pos=top"), 1);
    EXPECT_EQ(ads().visibleBanners(), std::vector<std::string>{"standard top"});
}

TEST_F(AdsManagerFixture, InitialisingRequestsEveryAdInOrderAndHidesTheBannersAtOnce) {
    network(true);
    manager();
    const std::vector<std::string> expected = {
        "initialise app=app-x",
        "banner.create unit=banner-x size=standard pos=bottomRight", "banner.request size=standard pos=bottomRight",
        "banner.hide size=standard pos=bottomRight",
        "banner.create unit=banner-x size=standard pos=top", "banner.request size=standard pos=top", "banner.hide size=standard pos=top",
        "banner.create unit=banner-x size=mediumRectangle pos=bottomRight", "banner.request size=mediumRectangle pos=bottomRight",
        "banner.hide size=mediumRectangle pos=bottomRight",
        "banner.create unit=banner-x size=mediumRectangle pos=bottomLeft", "banner.request size=mediumRectangle pos=bottomLeft",
        "banner.hide size=mediumRectangle pos=bottomLeft",
        "interstitial.create unit=inter-x", "interstitial.request",
        "rewarded.create unit=reward-x", "rewarded.request",
    };
    // Comparing the whole journal fixes the order and also fails on any extra entry. Only the
    // manager's first frame has run, so the hides come before any load could finish.
    EXPECT_EQ(ads().journal(), expected);
}

TEST_F(AdsManagerFixture, TestModeUsesTheTestUnits) {
    network(true);
    AdsSettings s = testSettings();
    s.ids.enableTestMode = true;
    manager(s);
    // Four banners share one unit: the standard size at bottom right and top, and the medium
    // rectangle at bottom right and bottom left.
    EXPECT_EQ(journal("banner.create unit=banner-test"), 4);
    EXPECT_EQ(journal("interstitial.create unit=inter-test"), 1);
    EXPECT_EQ(journal("rewarded.create unit=reward-test"), 1);
    EXPECT_EQ(journal("initialise app=app-x"), 1) << "the application keeps its identifier";
}

TEST_F(AdsManagerFixture, HideRequestsActOnlyOnLoadedBannersAndNeedNoNetwork) {
    network(true);
    Ads_Manager* m = manager();
    // Initialising already hides each banner once, so the next check compares with this count and
    // not with zero.
    const int hidesAtStart = journal("banner.hide");
    m->HideLargeBannerBR();
    EXPECT_EQ(journal("banner.hide"), hidesAtStart) << "never loaded: nothing, even initialised";

    loadFrames();
    network(false);
    m->ShowLargeBannerBR();
    EXPECT_EQ(journal("banner.show"), 0) << "no network: no show";
    m->HideLargeBannerBR();
    // One hide is left from initialising and the second is this call, made with the network down.
    EXPECT_EQ(journal("banner.hide size=mediumRectangle pos=bottomRight"), 2);
}

TEST_F(AdsManagerFixture, ADestroyedBannerIsNeverRequestedAgainAndLaterCallsDoNoHarm) {
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->DestroySmallBannerBR();
    m->ShowSmallBannerBR();
    m->HideSmallBannerBR();
    // Initialising again must not bring the destroyed banner back: its create count stays at one,
    // and the calls made since the destroy leave two ignored entries between them.
    m->InitializeAds();
    EXPECT_EQ(journal("banner.create unit=banner-x size=standard pos=bottomRight"), 1);
    EXPECT_EQ(journal("banner.ignored destroyed"), 2);
}

TEST_F(AdsManagerFixture, ABannerLeftThroughUnsubscribesBothHandlers) {
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->ShowSmallBannerTop();
    // Checked first so that the zero after the click proves a handler was removed and not that
    // none was ever attached.
    ASSERT_EQ(m->smallBannerViewTop->loaded.subscriberCount(), 1u);
    ASSERT_TRUE(UiSystem::of(engine).clickObject(*engine.findObject("/AdsOverlay/Banner_standard_top")).clicked());
    engine.frame();
    EXPECT_EQ(m->smallBannerViewTop->loaded.subscriberCount(), 0u);
    EXPECT_EQ(m->smallBannerViewTop->leavingApplication.subscriberCount(), 0u);
    EXPECT_TRUE(m->SmallBannerOnceLoadedTop) << "the flag stays";
    EXPECT_EQ(m->smallbannerViewBR->loaded.subscriberCount(), 1u) << "other banners keep theirs";
}

TEST_F(AdsManagerFixture, TheCapDeclinesAnInterstitialAndTheLoadedCheckSkipsTheShow) {
    AdsSettings s = testSettings();
    s.service.interstitialSessionGraceSeconds = 2;  // 100 frames
    s.service.interstitialMinIntervalSeconds = 2;
    // Replaces the fixture's settings and has to come before the manager is created and starts.
    AdsSettings::use(engine, s);
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->ShowInterstitial();
    EXPECT_EQ(journal("interstitial.declined cap"), 1);
    EXPECT_EQ(journal("interstitial.show"), 0);
    EXPECT_EQ(journal("interstitial.declined notLoaded"), 0) << "the manager never asks an unfilled ad to show";

    // Together with the frames already run, this passes the 100-frame grace period, so the ad may
    // now be shown.
    engine.runFrames(100);
    m->ShowInterstitial();
    EXPECT_EQ(journal("interstitial.show"), 1);
    engine.runFrames(6);  // closed by the headless run; the manager asks for the next
    EXPECT_EQ(journal("interstitial.create"), 2);
    loadFrames();
    // The replacement has had time to load, but only 12 frames have passed since the last show and
    // the minimum interval is 100, so the cap is what holds it back.
    m->ShowInterstitial();
    EXPECT_EQ(journal("interstitial.show"), 1) << "too soon after the last";
}

TEST_F(AdsManagerFixture, AnInterstitialLeftThroughIsNeverReplaced) {
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->ShowInterstitial();
    ASSERT_TRUE(UiSystem::of(engine).clickObject(*engine.findObject("/AdsOverlay/Interstitial/Ad")).clicked());
    engine.runFrames(3);
    EXPECT_EQ(journal("interstitial.closed"), 1);
    // In the cap test a close is followed by a second create. Here the click comes first, and the
    // count must stay at one although the ad was closed.
    EXPECT_EQ(journal("interstitial.create"), 1);
}

TEST_F(AdsManagerFixture, ARewardedVideoWatchedToTheEndPaysOnceAndTheNextStartsLoading) {
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->showRewardedVideo();
    EXPECT_EQ(journal("rewarded.show"), 1);
    // Covers the 50 frames of the video and the 5 of the headless close with a few to spare.
    engine.runFrames(60);
    EXPECT_EQ(journal("rewarded.closed watched"), 1);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(journal("rewarded.create"), 2);
    EXPECT_EQ(journal("rewarded.request"), 2);
    EXPECT_FALSE(m->reqRewardedAdVideo) << "the next one is on its way";

    loadFrames();
    m->showRewardedVideo();
    engine.runFrames(60);
    EXPECT_EQ(rewards, 2) << "each video pays once";
}

TEST_F(AdsManagerFixture, ARewardedVideoClosedEarlyOrWithNoMenuPaysNothing) {
    network(true);
    Ads_Manager* m = manager();
    loadFrames();
    m->showRewardedVideo();
    engine.frame();
    // Closed after a single frame, long before the 50 the video needs, so no reward is due.
    ASSERT_TRUE(UiSystem::of(engine).clickObject(*engine.findObject("/AdsOverlay/Rewarded/Close")).clicked());
    engine.frame();
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(journal("rewarded.create"), 2) << "a close asks for the next video all the same";

    Ads_Manager::rewardEarned = nullptr;
    loadFrames();
    m->showRewardedVideo();
    engine.runFrames(60);
    // The count spans both videos: the one closed early gave no reward entry, and the one watched
    // to the end gave one. With no callback installed the manager has to get through that reward
    // without calling anything.
    EXPECT_EQ(journal("rewarded.reward"), 1);
    EXPECT_EQ(rewards, 0);
}

TEST_F(AdsManagerFixture, AFailedRewardedLoadIsLoggedAndNotRetried) {
    AdsSettings s = testSettings();
    s.service.fillFailureRate = 1;
    AdsSettings::use(engine, s);
    network(true);
    Ads_Manager* m = manager();
    // This is the engine's log, separate from the ads journal. Clearing it makes the count below
    // cover the failed load alone.
    log::clearJournal();
    loadFrames();
    EXPECT_EQ(log::countLines("HandleRewardedAdFailedToLoad event received with message: No fill"), 1);
    // Twenty times the load latency, ample time for a retry to appear if there were one.
    engine.runFrames(100);
    EXPECT_FALSE(m->reqRewardedAdVideo);
    m->showRewardedVideo();
    engine.frame();
    EXPECT_EQ(journal("rewarded.create"), 1) << "no new request until a video closes or fails to show";
    EXPECT_EQ(journal("rewarded.show"), 0);
    EXPECT_EQ(journal("rewarded.failedToShow"), 0) << "the loaded check keeps an unfilled video from being shown";
}

TEST_F(AdsManagerFixture, ASecondManagerDestroysItsOwnObjectAndTheFirstSurvives) {
    network(true);
    Ads_Manager* first = manager();
    EXPECT_TRUE(first->object().persistent);
    EXPECT_FALSE(Device::of(engine).screenSleepAllowed());
    SceneObject* copy = scene->createObject("ads copy");
    // Added by hand and without identifiers, since this copy is expected to be gone after one
    // frame and never to initialise.
    copy->addComponent<Ads_Manager>();
    engine.frame();
    EXPECT_EQ(engine.findObject("/ads copy"), nullptr);
    EXPECT_EQ(Ads_Manager::Instance.get(), first);
    EXPECT_EQ(journal("initialise"), 1) << "the copy never started";
}

TEST_F(AdsManagerFixture, TheManagerSurvivesASceneChange) {
    network(true);
    Ads_Manager* m = manager();
    // The loads are still pending when the scene changes: one frame has run and they need five.
    // The loaded flag at the end therefore shows that the manager kept receiving its events in the
    // new scene.
    engine.newScene("Next");
    engine.runFrames(6);
    EXPECT_EQ(Ads_Manager::Instance.get(), m);
    EXPECT_TRUE(m->SmallBannerOnceLoadedBR);
}

}  // namespace
}  // namespace longshot
