/*
 * Checks how stored progress becomes a level name, how a moment of play turns that name into a
 * counted event, and which manager stays when a second one appears. Each test gets its own engine
 * and scene from the fixture. Events go in through the manager's methods and come back out through
 * analyticsEventCount, so the tests see only totals per full event name.
 */
#include "services/analytics_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared/progress_keys.h"
#include "platform/analytics/analytics_service.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"
#include "services/analytics_names.h"
#include "services/scenario_checks.h"

namespace longshot {
namespace {

struct AnalyticsFixture : ::testing::Test {
    AnalyticsFixture() { log::setQuiet(true); }
    Engine engine;
    Scene* scene = engine.newScene();
    AnalyticsManager* manager(const char* name = "analytics") {
        return scene->createObject(name)->addComponent<AnalyticsManager>();
    }
};

TEST_F(AnalyticsFixture, LevelNamesFollowTheStoredModeAndLevel) {
    struct Case {
        int mode;
        const char* key;
        std::optional<int> value;  // empty: the key is missing
        const char* name;
    };
    // The digit after M is not mode + 1: mode 1 gives M4. Modes 1 and 3 store a zero-based level,
    // so a stored 9 in mode 1 reads M4L10, while modes 0 and 2 use the number as stored. A missing
    // key counts as 0, and a mode outside 0 to 3 gives an empty name.
    const Case cases[] = {
        {0, keys::CurrentLevel, 3, "M1L3"},
        {0, keys::CurrentLevel, std::nullopt, "M1L0"},
        {1, keys::CurrentChallenge, 0, "M4L1"},
        {1, keys::CurrentChallenge, 9, "M4L10"},
        {2, keys::CurrentStillLevel, 12, "M2L12"},
        {3, keys::CurrentZombieLevel, 0, "M3L1"},
        {3, keys::CurrentZombieLevel, std::nullopt, "M3L1"},
        {4, keys::CurrentLevel, 3, ""},
        {-1, keys::CurrentLevel, 3, ""},
    };
    for (const Case& c : cases) {
        // Without the wipe, the 3 stored by the first case would still be there for the second,
        // which needs the key to be missing.
        engine.prefs().deleteAll();
        if (c.value) engine.prefs().setInt(c.key, *c.value);
        EXPECT_EQ(analyticsLevelName(c.mode, engine.prefs()), c.name) << "mode " << c.mode << " " << c.key;
    }
}

TEST_F(AnalyticsFixture, EachMomentAddsItsSuffixAndEveryCallIsAnEvent) {
    AnalyticsManager* m = manager();
    for (int run = 0; run < 4; ++run) m->LevelStartEvent("M1L3");  // a level restarted three times
    m->LevelCompleteEvent("M4L1");
    m->LevelCompleteEvent("M4L1");
    m->LevelFailedEvent("M2L7");
    EXPECT_EQ(analyticsEventCount(engine, "M1L3Start"), 4);
    EXPECT_EQ(analyticsEventCount(engine, "M4L1Complete"), 2);
    EXPECT_EQ(analyticsEventCount(engine, "M2L7Fail"), 1);
    resetServiceJournals(engine);
    EXPECT_EQ(analyticsEventCount(engine, "M1L3Start"), 0);
}

TEST_F(AnalyticsFixture, TheFirstManagerSurvivesAndALaterCopyDestroysItself) {
    AnalyticsManager* first = manager();
    EXPECT_EQ(AnalyticsManager::instance.get(), first);
    EXPECT_TRUE(first->object().persistent);
    engine.newScene("Reloaded");
    scene = engine.activeScene();
    manager("analytics copy");
    // The copy has until the end of this frame to remove itself, so the lookup by path comes after
    // it.
    engine.frame();
    EXPECT_EQ(engine.findObject("/analytics copy"), nullptr);
    EXPECT_EQ(AnalyticsManager::instance.get(), first);
}

TEST_F(AnalyticsFixture, CountersReadNothingWithoutTheServices) {
    EXPECT_EQ(analyticsEventCount(engine, "M1L1Start"), 0);
    EXPECT_EQ(adsJournalCount(engine, "initialise"), 0);
    // This comes last on purpose: the two counter calls above are the ones that might have created
    // the service.
    EXPECT_EQ(engine.service<AnalyticsService>(), nullptr) << "a check must not create the service";
}

}  // namespace
}  // namespace longshot
