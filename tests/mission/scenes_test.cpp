/*
 * Runs the game's own scene files: they must parse, carry the objects the rules rely on, and be
 * playable from start to win. A new engine is made per test, and per level in the last one, so no
 * loaded scene carries over. That last test stores a mode and level, loads the matching scene,
 * shoots the enemies through their hit boxes and follows the kills to the counter, the statistics
 * and the run manager.
 */
#include <gtest/gtest.h>

#include "frontend/always_active.h"
#include "frontend/menu_manager.h"
#include "frontend/rewards.h"
#include "mission/gameplay_manager.h"
#include "mission/enemy_count_manager.h"
#include "mission/level_manager.h"
#include "mission/mode_manager.h"
#include "mission/stats_controller.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/audio/audio_source.h"
#include "platform/runtime/engine.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/scenario_checks.h"

namespace longshot {
namespace {

std::unique_ptr<Engine> gameEngine() {
    EngineOptions o;
    o.contentDir = LONGSHOT_SOURCE_DIR "/content";
    return std::make_unique<Engine>(std::move(o));
}

TEST(GameScenes, AllSevenParseWithoutErrors) {
    auto e = gameEngine();
    // The loop below asks for indices 0 to 6, so a table of another size stops the test here.
    ASSERT_EQ(e->sceneTable().size(), 7u);
    for (int i = 0; i < 7; ++i) {
        std::vector<std::string> errors;
        auto scene = e->parseSceneFile(e->scenePath(i), &errors);
        EXPECT_TRUE(scene) << "build index " << i;
        for (const auto& err : errors) ADD_FAILURE() << err;
    }
}

TEST(GameScenes, EveryLevelSceneHasItsRunManagerWiredUp) {
    auto e = gameEngine();
    // Walks the build indices from MissionA to StillOdd, so the level scenes must stay consecutive
    // in the scene table.
    for (int i = scenes::MissionA; i <= scenes::StillOdd; ++i) {
        SCOPED_TRACE(i);
        e->loadScene(i);
        GamePlayManager* gm = GamePlayManager::Instance();
        ASSERT_TRUE(gm);
        ASSERT_EQ(gm->Panel_Refrences.size(), 7u);
        for (auto& p : gm->Panel_Refrences) EXPECT_TRUE(p && !p->activeSelf());
        EXPECT_TRUE(gm->CrossHair && gm->controlPanel && gm->info);
        ASSERT_TRUE(gm->StatsPanel && gm->StatsPanel->child(0));
        EXPECT_TRUE(gm->StatsPanel->child(0)->getComponent<AudioSource>());
        ASSERT_TRUE(gm->RewardData);
        // The results tally takes rows from this list, and a row past its end makes the tally
        // throw instead of showing results.
        EXPECT_GE(gm->RewardData->RewardsList.size(), static_cast<std::size_t>(Rewards::kRowsNeeded));
        const bool story = i == scenes::MissionB || i == scenes::MissionC;
        LevelManager* lm = e->findFirst<LevelManager>(true);
        EXPECT_EQ(lm != nullptr, story);
        if (lm) {
            // LevelManager switches on entries up to index 2 in MissionB and up to 5 in MissionC,
            // which needs three and six entries.
            EXPECT_EQ(lm->Levels.size(), i == scenes::MissionB ? 3u : 6u);
        }
    }
}

TEST(GameScenes, TheSplashBootsIntoTheMenuWithTheSurvivors) {
    auto e = gameEngine();
    e->loadScene(scenes::Splash);
    Ads_Manager* ads = Ads_Manager::Instance.get();
    ASSERT_TRUE(ads);
    EXPECT_FALSE(ads->enabled());
    e->runSeconds(0.35);
    EXPECT_TRUE(ads->enabled());
    // 0.35 + 3.5 s is 3.85 s, still on the splash; the 0.2 s after it reach 4.05 s, past the
    // switch.
    e->runSeconds(3.5);
    EXPECT_EQ(e->activeScene()->buildIndex(), scenes::Splash);
    e->runSeconds(0.2);
    ASSERT_EQ(e->activeScene()->buildIndex(), scenes::Menu);
    EXPECT_EQ(Ads_Manager::Instance.get(), ads);
    EXPECT_TRUE(AnalyticsManager::instance);
    EXPECT_TRUE(AlwaysActive::Instance());
    // The menu's copies went away.
    EXPECT_EQ(e->findAll<AlwaysActive>(true).size(), 1u);
    EXPECT_EQ(e->findAll<AnalyticsManager>(true).size(), 1u);
    EXPECT_TRUE(MenuManager::Instance());
}

TEST(GameScenes, ALevelStartedDirectlyHasItsOwnSurvivorsAndReportsItsStart) {
    auto e = gameEngine();
    e->prefs().setInt(keys::Mode, keys::StoryMode);
    e->prefs().setInt(keys::CurrentLevel, 3);
    e->loadScene(scenes::MissionC);
    e->runFrames(2);
    EXPECT_TRUE(AlwaysActive::Instance());
    EXPECT_FALSE(Ads_Manager::Instance);  // only the splash holds it; the placements are skipped
    EXPECT_EQ(analyticsEventCount(*e, "M1L3Start"), 1);
    GamePlayManager::Instance()->GameComplete();
    // A failure reported after a completion still raises its own event, so both counts below are
    // 1.
    GamePlayManager::Instance()->GameFailed();
    EXPECT_EQ(analyticsEventCount(*e, "M1L3Complete"), 1);
    EXPECT_EQ(analyticsEventCount(*e, "M1L3Fail"), 1);
    EXPECT_EQ(e->prefs().getInt(keys::Coins), 200);
}

}  // namespace
}  // namespace longshot

namespace longshot {
namespace {

struct LevelCase {
    int mode;
    const char* levelKey;
    // The number as the store holds it: story and still levels start at 1, challenges and zombie
    // levels at 0.
    int stored;
    int scene;
};

std::vector<LevelCase> everyLevel() {
    std::vector<LevelCase> out;
    for (int n = 1; n <= 10; ++n) out.push_back({keys::StoryMode, keys::CurrentLevel, n, scenes::storyScene(n)});
    for (int c = 0; c <= 9; ++c) out.push_back({keys::ChallengeMode, keys::CurrentChallenge, c, scenes::challengeScene(c)});
    for (int s = 1; s <= 12; ++s) out.push_back({keys::StillMode, keys::CurrentStillLevel, s, scenes::stillScene(s)});
    // The stored number is one below the one zombieScene takes: stored 9 asks for zombieScene(10).
    for (int z = 0; z <= 9; ++z) out.push_back({keys::ZombieMode, keys::CurrentZombieLevel, z, scenes::zombieScene(z + 1)});
    return out;
}

TEST(GameScenes, EveryLevelIsWonByShootingItsEnemies) {
    for (const LevelCase& c : everyLevel()) {
        SCOPED_TRACE(std::string(c.levelKey) + " " + std::to_string(c.stored));
        auto e = gameEngine();
        PrefsStore& p = e->prefs();
        p.setString(keys::TutorialDone, keys::Done);
        p.setInt(keys::Mode, c.mode);
        p.setInt(c.levelKey, c.stored);
        e->loadScene(c.scene);
        e->runFrames(1);
        // Challenge and zombie levels get this call before the statistics are looked up; story and
        // still levels run without it.
        if (c.mode == keys::ChallengeMode || c.mode == keys::ZombieMode) e->runCall([&] { e->findFirst<ModeManager>()->ChallengeHandler(); });
        StatsController* stats = StatsController::Instance();
        ASSERT_TRUE(stats);
        EnemyCountManager* counter = stats->object().getComponent<EnemyCountManager>();
        ASSERT_TRUE(counter);
        ASSERT_GE(counter->TotalEnemyToKill, 3);
        // Waves bring their enemies in one by one: each is shot once it shows up.
        for (int guard = 0; guard < 400 && counter->CurrentlyKilled < counter->TotalEnemyToKill; ++guard) {
            // At most 400 rounds of 0.1 s, or 40 s of game time, so a level whose waves stall ends
            // in a failed count below instead of looping for good.
            for (auto& ref : counter->AllEnemy) {
                SceneObject* enemy = ref.get();
                if (!enemy || !enemy->activeInHierarchy()) continue;
                EnemyHealth* health = enemy->getComponent<EnemyHealth>();
                ASSERT_TRUE(health);
                // The dead can stay in the list, so without this they would be shot again in later
                // rounds.
                if (health->dead()) continue;
                EnemyHitBox* box = enemy->getComponentInChildren<EnemyHitBox>();
                ASSERT_TRUE(box);
                e->runCall([&] { box->Damage(100000); });
            }
            e->runSeconds(0.1);
        }
        EXPECT_EQ(counter->CurrentlyKilled, counter->TotalEnemyToKill);
        // Completion may follow the last kill with a delay, so the flag is read after 1.2 s more.
        e->runSeconds(1.2);
        EXPECT_TRUE(GamePlayManager::Instance()->IsCompleted);
        EXPECT_EQ(stats->TotalKills, counter->TotalEnemyToKill);
    }
}

}  // namespace
}  // namespace longshot
