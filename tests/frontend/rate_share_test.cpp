/*
 * Drives the star dialog and the share button on a small scene built from text, then looks at
 * which objects are active, what the preferences hold and which links the device opened. The
 * fixture loads that scene afresh for each test, and the tests call the two components directly.
 * No frames are run between calls, so an effect has to be in place as soon as the call returns.
 */
#include <gtest/gtest.h>

#include <memory>

#include "frontend/rate_us_handler.h"
#include "frontend/shareit.h"
#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"

namespace longshot {
namespace {

// The stars and both buttons start inactive, so one that is active later was switched on by a
// call. They sit beside Content rather than under it.
constexpr const char* kDialog = R"({"objects": [
  {"name": "Dialog", "children": [
    {"name": "Content", "components": [{"type": "RateUsHandler", "StarsArray": ["/Dialog/S0", "/Dialog/S1", "/Dialog/S2", "/Dialog/S3", "/Dialog/S4"],
                                        "RateUsButton": "/Dialog/Rate", "FeedBackButton": "/Dialog/Feedback"}, {"type": "Shareit"}]},
    {"name": "S0", "active": false}, {"name": "S1", "active": false}, {"name": "S2", "active": false},
    {"name": "S3", "active": false}, {"name": "S4", "active": false},
    {"name": "Rate", "active": false}, {"name": "Feedback", "active": false}]}
]})";

struct RateAndShare : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
        // A fatal failure in SetUp keeps the test body from running, so the accessors below can
        // count on a loaded scene.
        ASSERT_NE(engine->loadSceneText(kDialog, "rate.scene.json"), nullptr);
    }
    bool on(const std::string& path) { return engine->findObject(path)->activeSelf(); }
    RateUsHandler& rate() { return *engine->findObject("/Dialog/Content")->getComponent<RateUsHandler>(); }
    Shareit& share() { return *engine->findObject("/Dialog/Content")->getComponent<Shareit>(); }
    // Each active star adds 1, so tapping index 2 gives 3. This tells how many stars are lit, not
    // which ones.
    int lit() {
        int n = 0;
        for (int i = 0; i < 5; ++i) n += on("/Dialog/S" + std::to_string(i));
        return n;
    }
};

TEST_F(RateAndShare, StarsLightUpToTheOneTappedAndFourOrMoreGoToTheStore) {
    struct Case {
        int index, lit;
        // The order matters: going from index 4 to 0 must switch four stars off again, and -1 the
        // last one.
        bool rateShown;
    } cases[] = {{2, 3, false}, {3, 4, true}, {4, 5, true}, {0, 1, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        rate().ClickedStarIndex(c.index);
        EXPECT_EQ(lit(), c.lit);
        EXPECT_EQ(on("/Dialog/Rate"), c.rateShown);
        EXPECT_EQ(on("/Dialog/Feedback"), !c.rateShown);
    }
    // Beyond the last star: every star lit, the buttons as they were.
    rate().ClickedStarIndex(1);
    // Index 1 has just left Feedback showing, so had 9 been handled as a high score, the buttons
    // would have swapped.
    rate().ClickedStarIndex(9);
    EXPECT_EQ(lit(), 5);
    EXPECT_FALSE(on("/Dialog/Rate"));
    EXPECT_TRUE(on("/Dialog/Feedback"));
}

TEST_F(RateAndShare, RatingOpensTheStorePageAndRecordsTheAnswer) {
    Device& device = Device::of(*engine);
    rate().RateUSDone();
    ASSERT_EQ(device.openedLinks().size(), 1u);
    EXPECT_EQ(device.openedLinks()[0], device.storePage() + device.applicationId());
    EXPECT_EQ(engine->prefs().getString(keys::RateUsDone), keys::Done);
    EXPECT_FALSE(on("/Dialog"));
    rate().Setplayerpref();
    EXPECT_EQ(engine->prefs().getInt(keys::Rated), 1);

    // RateUSDone hid the dialog and stored the key; both are undone so that what follows comes
    // from EmailSendDone.
    engine->findObject("/Dialog")->setActive(true);
    engine->prefs().deleteKey(keys::RateUsDone);
    rate().EmailSendDone();
    EXPECT_FALSE(on("/Dialog/Content"));
    EXPECT_TRUE(on("/Dialog"));
    EXPECT_EQ(engine->prefs().getString(keys::RateUsDone), keys::Done);
}

TEST_F(RateAndShare, ShareAppendsTheReferralTagOnlyWithANetwork) {
    Device& device = Device::of(*engine);
    device.setNetworkOverride(false);
    share().Share("https://longshot.games/get?app=x");
    EXPECT_TRUE(device.openedLinks().empty());

    device.setNetworkOverride(true);
    share().Share("https://longshot.games/get");  // no query part: the tag still starts with "&"
    share().ShareGame();
    // Exactly two links also proves that the offline call was not kept back and opened later.
    ASSERT_EQ(device.openedLinks().size(), 2u);
    EXPECT_EQ(device.openedLinks()[0], "https://longshot.games/get&referrer=utm_source=shooting");
    EXPECT_EQ(device.openedLinks()[1], "https://longshot.games/get?app=games.longshot.mission&referrer=utm_source=shooting");

    share().Share("file:///etc/passwd");  // the device's opener refuses what is not a web link
    // The network is still on here, so a missing connection cannot explain the refusal.
    EXPECT_EQ(device.openedLinks().size(), 2u);
}

}  // namespace
}  // namespace longshot
