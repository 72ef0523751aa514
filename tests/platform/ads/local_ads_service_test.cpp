/*
 * Checks the local ad service and its settings on an engine stepped by hand, so delays can be
 * counted in frames. A test creates an ad from the service, subscribes to its events, asks for a
 * load, runs the latency and shows the ad; buttons are clicked through the UI system by their path
 * in the overlay. Outcomes are read from the ordered list of events, the service's journal and the
 * overlay's objects. Separate tests cover handlers that change during a raise and the merging of
 * the settings files.
 */
#include "platform/ads/local_ads_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ads/ads_settings.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// 0.1 s of latency is 5 frames of 0.02 s; no cap unless a test sets one.
LocalAdsSettings quickSettings() {
    LocalAdsSettings s;
    s.latencySeconds = 0.1;
    s.interstitialSessionGraceSeconds = 0;
    s.interstitialMinIntervalSeconds = 0;
    s.rewardedSeconds = 1;
    s.headlessCloseSeconds = 1000;  // tests close by clicking unless they want the headless close
    return s;
}

// Members are initialised in the order they stand, so the engine must stay ahead of the scene and
// the service, which are made from it. The engine takes over the service, and ads is just a
// reference to it. Handlers from watch() hold this fixture and add to the one list, in order of
// arrival.
struct AdsFixture : ::testing::Test {
    AdsFixture() { log::setQuiet(true); }
    Engine engine;
    Scene* scene = engine.newScene();
    LocalAdsService& ads = engine.addService(std::make_unique<LocalAdsService>(engine, quickSettings()));
    std::vector<std::string> events;

    // Subscribes every event of an ad to `events` as "what" lines.
    void watch(RewardedAd& ad) {
        ad.loaded.subscribe([this] { events.push_back("loaded"); });
        ad.failedToLoad.subscribe([this](const std::string& m) { events.push_back("failedToLoad " + m); });
        ad.opening.subscribe([this] { events.push_back("opening"); });
        ad.failedToShow.subscribe([this](const std::string& m) { events.push_back("failedToShow " + m); });
        ad.userEarnedReward.subscribe([this] { events.push_back("reward"); });
        ad.closed.subscribe([this] { events.push_back("closed"); });
    }
    void watch(InterstitialAd& ad) {
        ad.loaded.subscribe([this] { events.push_back("loaded"); });
        ad.closed.subscribe([this] { events.push_back("closed"); });
        ad.leavingApplication.subscribe([this] { events.push_back("leaving"); });
    }
    // A failed assertion leaves just this helper, not the test that called it, so the test goes on
    // after a failed click and reports its later checks as well.
    void click(const std::string& path) {
        SceneObject* o = engine.findObject(path);
        ASSERT_NE(o, nullptr) << path;
        ClickResult r = UiSystem::of(engine).clickObject(*o);
        ASSERT_TRUE(r.clicked()) << path << ": " << r.message;
    }
    std::shared_ptr<InterstitialAd> loadedInterstitial() {
        auto ad = ads.createInterstitial("unit-i");
        ad->load({});
        // Five frames cover the latency, but the ad need not read as loaded afterwards: the
        // frequency cap can still hold it back, which the cap test relies on.
        engine.runFrames(5);
        return ad;
    }
};

TEST_F(AdsFixture, ALoadCompletesAfterItsLatencyInFramesNeverInsideTheCall) {
    auto ad = ads.createRewarded("unit-r");
    watch(*ad);
    ad->load({});
    EXPECT_FALSE(ad->isLoaded());
    engine.runFrames(4);
    EXPECT_TRUE(events.empty());
    engine.frame();
    EXPECT_EQ(events, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(ad->isLoaded());

    ad->show();
    EXPECT_EQ(events.size(), 1u) << "opening is raised at the service's step, not inside show()";
    engine.frame();
    EXPECT_EQ(events.back(), "opening");
}

TEST_F(AdsFixture, UnfilledRequestsReadAsNotLoadedAndABannerTriesAgain) {
    ads.settings().fillFailureRate = 1;
    ads.settings().bannerRetrySeconds = 1;
    auto rewarded = ads.createRewarded("unit-r");
    watch(*rewarded);
    auto inter = ads.createInterstitial("unit-i");
    auto banner = ads.createBanner("unit-b", BannerSize::Standard, AdPosition::Top);
    int bannerLoads = 0;
    banner->loaded.subscribe([&] { ++bannerLoads; });
    rewarded->load({});
    inter->load({});
    banner->load({});
    engine.runFrames(5);

    // The one line comes from the rewarded ad, the only one watched; the interstitial's failure
    // shows in isLoaded() and the banner's in the journal.
    EXPECT_EQ(events, std::vector<std::string>{"failedToLoad No fill"});
    EXPECT_FALSE(rewarded->isLoaded());
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_EQ(ads.journalCount("banner.unfilled"), 1);

    ads.settings().fillFailureRate = 0;  // the retry draws again
    // The retry's outcome was drawn before the rate changed, so it fails once more. A wait of 50
    // frames and 5 of latency fit into 60 frames, so each of the two runs covers one attempt.
    engine.runFrames(60);
    EXPECT_EQ(ads.journalCount("banner.unfilled"), 2) << "the retry was drawn at the old rate";
    engine.runFrames(60);
    EXPECT_EQ(bannerLoads, 1);
}

TEST_F(AdsFixture, TheFrequencyCapHoldsInterstitialsBackEarlyAndBetweenShows) {
    ads.settings().interstitialSessionGraceSeconds = 1;    // 50 frames
    ads.settings().interstitialMinIntervalSeconds = 2;     // 100 frames
    ads.settings().headlessCloseSeconds = 0.1;
    // Frame 5 is inside the 50 frames of grace. The ad itself has loaded: after 50 more frames it
    // reads as loaded without a new request.
    auto first = loadedInterstitial();
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(ads.journalCount("interstitial.declined cap"), 1);
    first->show();
    EXPECT_EQ(ads.journalCount("interstitial.show"), 0);

    engine.runFrames(50);
    ASSERT_TRUE(first->isLoaded());
    first->show();
    EXPECT_EQ(ads.journalCount("interstitial.show"), 1);
    EXPECT_TRUE(ads.interstitialShowing());
    engine.runFrames(6);
    EXPECT_FALSE(ads.interstitialShowing()) << "headless runs close it by themselves";

    auto second = loadedInterstitial();
    EXPECT_FALSE(second->isLoaded()) << "within the interval after the last show";
    // The second ad finished loading 11 frames after the show, 6 for the close and 5 for its own
    // latency; 100 more go past the interval of 100.
    engine.runFrames(100);
    EXPECT_TRUE(second->isLoaded());
}

TEST_F(AdsFixture, AnInterstitialCoversTheScreenUntilClosedAndItsAdLeavesTheApplication) {
    struct Case {
        const char* button;
        std::vector<std::string> events;
    };
    for (const Case& c : {Case{"Close", {"loaded", "closed"}}, Case{"Ad", {"loaded", "leaving", "closed"}}}) {
        SCOPED_TRACE(c.button);
        events.clear();
        auto ad = ads.createInterstitial("unit-i");
        watch(*ad);
        ad->load({});
        engine.runFrames(5);
        ad->show();
        // The cover is there as soon as show() returns, without a frame in between, unlike a
        // rewarded ad's opening, which waits for the next step.
        SceneObject* cover = engine.findObject("/AdsOverlay/Interstitial");
        ASSERT_NE(cover, nullptr);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(cover->getComponent<UiRect>()->screenRect(), (ScreenRect{0, 0, 1280, 720}));
        engine.runFrames(10);
        EXPECT_TRUE(ads.interstitialShowing()) << "no click, no close";

        click(std::string("/AdsOverlay/Interstitial/") + c.button);
        engine.frame();
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(ads.interstitialShowing());
        EXPECT_FALSE(ad->isLoaded()) << "an interstitial shows once";
        engine.frame();  // the cover goes at the end of the frame
        EXPECT_EQ(engine.findObject("/AdsOverlay/Interstitial"), nullptr);
    }
}

TEST_F(AdsFixture, ARewardedVideoPaysOnlyWhenItsCountdownReachesTheEnd) {
    struct Case {
        const char* name;
        int framesBeforeClose;  // the countdown is 50 frames
        std::vector<std::string> events;
        const char* journal;
    };
    for (const Case& c : {Case{"closed early", 30, {"loaded", "opening", "closed"}, "rewarded.closed early"},
                          Case{"watched", 50, {"loaded", "opening", "reward", "closed"}, "rewarded.closed watched"}}) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto ad = ads.createRewarded("unit-r");
        watch(*ad);
        ad->load({});
        engine.runFrames(5);
        ad->show();
        engine.frame();
        auto* countdown = engine.findObject("/AdsOverlay/Rewarded/Countdown")->getComponent<UiText>();
        EXPECT_EQ(countdown->text, "Reward in 1");
        // One frame has already run since show(), so this makes 30 or 50 in all. At 50 the
        // countdown has just ended and the reward comes before the close; at 30, 20 frames are
        // missing and nothing is paid.
        engine.runFrames(c.framesBeforeClose - 1);
        click("/AdsOverlay/Rewarded/Close");
        engine.frame();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(ads.journalCount(c.journal), 1);
        ads.clearJournal();
        engine.frame();
    }
}

TEST_F(AdsFixture, HeadlessRunsCloseAWatchedVideoByThemselves) {
    ads.settings().headlessCloseSeconds = 0.1;
    auto ad = ads.createRewarded("unit-r");
    watch(*ad);
    ad->load({});
    engine.runFrames(5);
    ad->show();
    // 50 frames of countdown and 5 until the headless close fit into 60. The close must count from
    // the end of the video: 5 frames from its start would close it unpaid.
    engine.runFrames(60);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "opening", "reward", "closed"}));
}

TEST_F(AdsFixture, ShowingARewardedVideoThatIsNotLoadedFailsToShow) {
    auto ad = ads.createRewarded("unit-r");
    watch(*ad);
    ad->show();
    engine.frame();
    EXPECT_EQ(events, std::vector<std::string>{"failedToShow The ad is not loaded"});
}

TEST_F(AdsFixture, BannersShowAtTheirPlacesOnlyOnceLoaded) {
    struct Case {
        BannerSize size;
        AdPosition position;
        const char* path;
        // Measured from the bottom left corner: a top banner of 320 × 50 sits at y = 720 - 50 =
        // 670 and, centred, at x = (1280 - 320) / 2 = 480; at the bottom right x is 1280 - 320 =
        // 960.
        ScreenRect rect;  // on the 1280×720 default screen
    };
    const Case cases[] = {
        {BannerSize::Standard, AdPosition::Top, "/AdsOverlay/Banner_standard_top", {480, 670, 320, 50}},
        {BannerSize::Standard, AdPosition::BottomRight, "/AdsOverlay/Banner_standard_bottomRight", {960, 0, 320, 50}},
        {BannerSize::MediumRectangle, AdPosition::BottomLeft, "/AdsOverlay/Banner_mediumRectangle_bottomLeft", {0, 0, 300, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto banner = ads.createBanner("unit-b", c.size, c.position);
        banner->load({});
        // A show() before the load has finished is remembered, so the view appears after the five
        // frames without a second call.
        banner->show();
        EXPECT_EQ(engine.findObject(c.path), nullptr) << "nothing to draw before it loaded";
        engine.runFrames(5);
        SceneObject* view = engine.findObject(c.path);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->activeInHierarchy());
        EXPECT_EQ(view->getComponent<UiRect>()->screenRect(), c.rect);
        banner->hide();
        // hide() keeps the object, so view can still be read here; after destroy() and a frame the
        // object is gone and is looked up by path instead.
        EXPECT_FALSE(view->activeInHierarchy());
        banner->destroy();
        engine.frame();
        EXPECT_EQ(engine.findObject(c.path), nullptr);
        banner->show();
        EXPECT_EQ(ads.journalCount("banner.ignored destroyed show"), 1);
        ads.clearJournal();
    }
}

TEST_F(AdsFixture, TappingABannerLeavesTheApplication) {
    auto banner = ads.createBanner("unit-b", BannerSize::Standard, AdPosition::Top);
    int left = 0;
    banner->leavingApplication.subscribe([&] { ++left; });
    banner->load({});
    banner->show();
    engine.runFrames(5);
    click("/AdsOverlay/Banner_standard_top");
    engine.frame();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(ads.journalCount("banner.leavingApplication size=standard pos=top"), 1);
}

TEST_F(AdsFixture, AnAdDroppedByItsOwnerRaisesNothingMore) {
    auto ad = ads.createRewarded("unit-r");
    int raised = 0;
    ad->loaded.subscribe([&] { ++raised; });
    ad->load({});
    // Drops the test's hold on the ad while the load is still running; the ten frames below are
    // twice the latency, so a late event would be counted.
    ad.reset();
    engine.runFrames(10);
    EXPECT_EQ(raised, 0);
}

TEST(AdEvent, AHandlerRemovedDuringARaiseIsNotCalledAndOneAddedWaits) {
    AdEvent<int> event;
    std::vector<std::string> calls;
    // Filled in after the first handler is subscribed; that handler captures it by reference and
    // so removes the right one when the event is raised.
    SubscriptionId second = 0;
    event.subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.unsubscribe(second);
        event.subscribe([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    second = event.subscribe([&](int) { calls.push_back("second"); });
    event.raise(1);
    EXPECT_EQ(calls, std::vector<std::string>{"first 1"});
    EXPECT_FALSE(event.unsubscribe(second));
}

struct SettingsFiles : ::testing::Test {
    SettingsFiles() { log::setQuiet(true); }
    // The process id keeps test programs running at the same time out of each other's files.
    fs::path root = fs::path(testing::TempDir()) / ("ads-settings-" + std::to_string(::getpid()));
    fs::path content = root / "content";
    fs::path config = root / "config";
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(content / "settings");
        fs::create_directories(config);
    }
    void TearDown() override { fs::remove_all(root); }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before load() reads it.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
};

TEST_F(SettingsFiles, TheConfigDirectoryOverridesMemberByMemberAndBadValuesKeepTheShippedOnes) {
    write(content / "settings" / "ads.json", R"({
        // shipped
        "appId": "app-1", "bannerId": "b-1", "interstitialId": "i-1", "rewardedId": "r-1",
        "testIds": {"banner": "tb", "interstitial": "ti", "rewarded": "tr"},
        "enableTestMode": false,
        "localService": {"latencySeconds": 0.25, "fillFailureRate": 0.1}
    })");
    // The nested object is merged member by member too: it names no latencySeconds, so the shipped
    // 0.25 stays, and the refused rate of 2 falls back to 0.1 without spoiling the 30 beside it.
    write(config / "ads.json", R"({"bannerId": "b-2", "enableTestMode": true,
        "localService": {"fillFailureRate": 2, "interstitialMinIntervalSeconds": 30}})");
    log::clearJournal();
    const AdsSettings s = AdsSettings::load(content, config);
    EXPECT_EQ(s.ids.appId, "app-1");
    EXPECT_EQ(s.ids.bannerId, "b-2");
    EXPECT_EQ(s.ids.testRewardedId, "tr");
    EXPECT_TRUE(s.ids.enableTestMode);
    EXPECT_DOUBLE_EQ(s.service.latencySeconds, 0.25);
    EXPECT_DOUBLE_EQ(s.service.fillFailureRate, 0.1) << "a rate of 2 is refused";
    EXPECT_DOUBLE_EQ(s.service.interstitialMinIntervalSeconds, 30);
    EXPECT_EQ(log::countLines("fillFailureRate"), 1);
}

TEST_F(SettingsFiles, TheShippedFileNamesEveryIdentifier) {
    const AdsSettings s = AdsSettings::load(fs::path(LONGSHOT_SOURCE_DIR) / "content", {});
    for (const std::string* id : {&s.ids.appId, &s.ids.bannerId, &s.ids.interstitialId, &s.ids.rewardedId, &s.ids.testBannerId,
                                  &s.ids.testInterstitialId, &s.ids.testRewardedId})
        EXPECT_FALSE(id->empty());
    EXPECT_NE(s.ids.bannerId, s.ids.testBannerId);
}

TEST_F(SettingsFiles, ABrokenOverrideIsIgnoredWithItsPosition) {
    write(content / "settings" / "ads.json", R"({"appId": "app-1"})");
    write(config / "ads.json", "{\"appId\": \"x\",\n  oops}");
    log::clearJournal();
    EXPECT_EQ(AdsSettings::load(content, config).ids.appId, "app-1");
    EXPECT_EQ(log::countLines("ads.json:2:"), 1);
}

}  // namespace
}  // namespace longshot
