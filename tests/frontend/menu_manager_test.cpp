#include <gtest/gtest.h>

#include "frontend/always_active.h"
#include "frontend/menu_manager.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/runtime/engine.h"
#include "platform/ui/ui_system.h"

namespace longshot {
namespace {

struct Menu : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
    }
    MenuManager& menu() { return *MenuManager::Instance(); }
    PrefsStore& prefs() { return engine->prefs(); }
    bool shown(const char* panel) { return engine->findObject(std::string("/Canvas/Panels/") + panel)->activeSelf(); }
    int scene() { return engine->activeScene()->buildIndex(); }
    // The held load is released 2.5 s after the late operation, itself 0.1 s after the button.
    void expectLoads(int want, double alreadyRun = 0) {
        engine->runSeconds(2.5 - alreadyRun);
        EXPECT_EQ(scene(), scenes::Menu);
        engine->runSeconds(0.2);
        EXPECT_EQ(scene(), want);
    }
};

TEST_F(Menu, CreationWritesTheFirstRunKeysAndOpensHome) {
    engine->loadScene(scenes::Menu);
    EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done);
    EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done);
    EXPECT_EQ(prefs().getInt(keys::Coins, -1), 0);
    EXPECT_EQ(prefs().getString(keys::Audio), keys::On);
    EXPECT_TRUE(prefs().hasKey(keys::Quality));
    EXPECT_TRUE(shown("Home"));
    EXPECT_FALSE(shown("Loading"));

    prefs().setInt(keys::Coins, 40);
    engine->loadScene(scenes::Menu);
    EXPECT_EQ(prefs().getInt(keys::Coins), 40);
}

TEST_F(Menu, ReturningFromAPlayedLevelOpensThatModesList) {
    engine->loadScene(scenes::Menu);
    AlwaysActive::Instance()->ComingFromGamePlay = true;
    prefs().setInt(keys::Mode, keys::ChallengeMode);
    engine->loadScene(scenes::Menu);
    EXPECT_TRUE(shown("Challenges"));
    EXPECT_FALSE(shown("Home"));
}

struct StoryStart {
    int level, scene, weather;
};

TEST_F(Menu, StoryStartsWriteTheRunKeysAndLoadTheLevelsScene) {
    const StoryStart cases[] = {{1, 2, 1}, {2, 3, 0}, {3, 4, 3}, {4, 4, 1}, {5, 4, 1},
                                {6, 3, 0}, {7, 4, 1}, {8, 4, 3}, {9, 3, 0}, {10, 4, 1}};
    for (const StoryStart& c : cases) {
        SCOPED_TRACE(c.level);
        engine->loadScene(scenes::Menu);
        prefs().setInt(keys::Mode, keys::ZombieMode);
        menu().CurrentSelectedLevel = c.level;
        menu().SelectLevel();
        engine->runSeconds(0.12);
        EXPECT_EQ(prefs().getInt(keys::CurrentLevel), c.level);
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), c.weather);
        EXPECT_EQ(prefs().getInt(keys::Mode, -1), keys::StoryMode);
        EXPECT_TRUE(shown("Loading"));
        expectLoads(c.scene, 0.12);
    }
}

TEST_F(Menu, ChallengeStillAndZombieStartsFollowTheSceneTable) {
    for (int c = 0; c <= 9; ++c) {
        SCOPED_TRACE(::testing::Message() << "challenge " << c);
        engine->loadScene(scenes::Menu);
        menu().SaveChallengeMode(c);
        EXPECT_EQ(prefs().getInt(keys::CurrentChallenge, -1), c);
        menu().LateStartChallenge();
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), scenes::challengeWeather(c));
        engine->runSeconds(2.6);
        EXPECT_EQ(scene(), scenes::challengeScene(c));
    }
    prefs().setInt(keys::CurrentWeather, 1);
    for (int s = 1; s <= 12; ++s) {
        SCOPED_TRACE(::testing::Message() << "still " << s);
        engine->loadScene(scenes::Menu);
        menu().CurrentSelectedStillMission = s;
        menu().LateStartStillMissions();
        engine->runSeconds(2.6);
        EXPECT_EQ(scene(), s % 2 ? scenes::StillOdd : scenes::StillEven);
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), 1);  // still missions keep the stored look
    }
    for (int z = 1; z <= 10; ++z) {
        SCOPED_TRACE(::testing::Message() << "zombie " << z);
        engine->loadScene(scenes::Menu);
        menu().CurrentSelectedZombieMission = z;
        menu().LateZombieStart();
        engine->runSeconds(2.6);
        EXPECT_EQ(scene(), scenes::zombieScene(z));
    }
}

TEST_F(Menu, ThePressedLevelButtonChoosesTheLevel) {
    engine->loadScene(scenes::Menu);
    menu().EnablePanel(11);
    ClickResult r = UiSystem::of(*engine).clickObject(*engine->findObject("/Canvas/Panels/StillLevels/7"));
    ASSERT_TRUE(r.clicked()) << r.message;
    EXPECT_EQ(prefs().getInt(keys::CurrentStillLevel), 7);
    EXPECT_EQ(prefs().getInt(keys::Mode, -1), keys::StillMode);
    EXPECT_TRUE(shown("Briefing"));
    r = UiSystem::of(*engine).clickObject(*engine->findObject("/Canvas/Panels/Briefing/StillMissionsStartButton"));
    ASSERT_TRUE(r.clicked()) << r.message;
    expectLoads(scenes::StillOdd);
}

TEST_F(Menu, FreeCashRewardAddsFiveHundred) {
    engine->loadScene(scenes::Menu);
    prefs().deleteKey(keys::Coins);
    menu().freeCashReward();
    EXPECT_EQ(prefs().getInt(keys::Coins), 500);
    menu().freeCashReward();
    EXPECT_EQ(prefs().getInt(keys::Coins), 1000);
}

}  // namespace
}  // namespace longshot
