#include <gtest/gtest.h>

#include "mission/wave_controller.h"
#include "weapons/kill_camera.h"
#include "platform/widgets/target_indicator.h"
#include "rules_fixture.h"

namespace longshot {
namespace {

using KillCounting = testing::RulesFixture;

TEST_F(KillCounting, SixKillsCountDownAndCompleteOneSecondAfterTheLast) {
    buildMission(keys::StoryMode, 6);
    EXPECT_EQ(counterText->text, "6/6");
    const char* shown[] = {"5/6", "4/6", "3/6", "2/6", "1/6"};
    for (int i = 0; i < 5; ++i) {
        kill(i);
        EXPECT_EQ(counterText->text, shown[i]);
    }
    kill(5);
    EXPECT_EQ(counterText->text, "1/6");  // the last kill leaves the last value on screen
    EXPECT_EQ(counter->RemainingEnemies, 0);
    EXPECT_EQ(stats->TotalKills, 6);
    engine->runSeconds(0.9);
    EXPECT_EQ(completions, 0);
    engine->runSeconds(0.2);
    EXPECT_EQ(completions, 1);

    // The same enemy reported again counts 7 of 6 and completes nothing more.
    counter->EnemyGotKillHandler();
    EXPECT_EQ(counter->CurrentlyKilled, 7);
    engine->runSeconds(2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(counterText->text, "1/6");
}

TEST_F(KillCounting, AnEmptyKillListNeverCompletes) {
    buildMission(keys::StoryMode, 0);
    EXPECT_EQ(counter->TotalEnemyToKill, 0);
    EXPECT_EQ(counterText->text, "authored");
    for (int i = 0; i < 3; ++i) counter->EnemyGotKillHandler();
    engine->runSeconds(2);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(counterText->text, "authored");
}

TEST_F(KillCounting, WithoutStatisticsBesideItTheCounterNeverCompletes) {
    buildMission(keys::StoryMode, 1);
    mission->setActive(false);
    stats->destroy();
    engine->frame();
    mission->setActive(true);  // looks its statistics up again when enabled
    EXPECT_FALSE(counter->Stats);
    kill(0);  // the death list's call ends where the statistics are missing
    EXPECT_EQ(counter->CurrentlyKilled, 1);
    engine->runSeconds(2);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(counterText->text, "1/1");
}

TEST_F(KillCounting, RevealingOneByOneActivatesTheNextEnemy) {
    buildMission(keys::StoryMode, 3);
    enemies[1]->setActive(false);
    enemies[2]->setActive(false);
    counter->EnemyGotKillHandlerWithNextOn();
    EXPECT_TRUE(enemies[1]->activeSelf());
    EXPECT_FALSE(enemies[2]->activeSelf());
    enemies[2]->destroy();
    engine->frame();
    counter->EnemyGotKillHandlerWithNextOn();  // the next one is gone: nothing to reveal
    counter->EnemyGotKillHandlerWithNextOn();  // after the last kill there is no entry
    EXPECT_EQ(counter->RemainingEnemies, 0);
    engine->runSeconds(1.1);
    EXPECT_EQ(completions, 1);
}

TEST_F(KillCounting, BonusKillsCountForTheStatisticsOnly) {
    buildMission(keys::StoryMode, 1);
    counter->BonusGotKill();
    counter->BonusGotKill();
    EXPECT_EQ(counter->BonusKills, 2);
    EXPECT_EQ(stats->TotalKills, 2);
    EXPECT_EQ(counter->CurrentlyKilled, 0);
    engine->runSeconds(2);
    EXPECT_EQ(completions, 0);
}

TEST_F(KillCounting, CompletionHidesTheObjectiveIndicators) {
    buildMission(keys::StoryMode, 1);
    SceneObject* canvas = scene().createObject("Indicator_Canvas");
    scene().createObject("Marker", canvas)->addComponent<IndicatorPanel>();
    kill(0);
    EXPECT_FALSE(canvas->activeSelf());
}

TEST_F(KillCounting, TheLastKillOfAStoryLevelCompletesTheRunThroughItsList) {
    buildMission(keys::StoryMode, 2);
    counter->CompleteAction.addListener([this] { gm->GameComplete(); });
    kill(0);
    kill(1, true);
    engine->runSeconds(1.1);
    EXPECT_TRUE(gm->IsCompleted);
    EXPECT_TRUE(prefs().hasKey("Level2"));
    EXPECT_EQ(stats->TotalHeadShots, 1);
}

TEST_F(KillCounting, TwoWaveKillsBeforeTheFirstSpawnSkipAnEntry) {
    buildMission(keys::ZombieMode, 0);
    SceneObject* waveObject = scene().createObject("Wave");
    auto* wave = waveObject->addComponent<WaveController>();
    std::vector<SceneObject*> entries;
    for (int i = 0; i < 4; ++i) {
        entries.push_back(scene().createObject("W" + std::to_string(i)));
        entries.back()->setActive(false);
        wave->Enemies.emplace_back(entries.back());
    }
    wave->GotKillHandler();
    wave->GotKillHandler();
    EXPECT_EQ(wave->CurrentlySpawned, 2);
    engine->runSeconds(1.9);
    for (SceneObject* e : entries) EXPECT_FALSE(e->activeSelf());
    engine->runSeconds(3.2);  // both spawns are due between 2 and 5 s
    EXPECT_FALSE(entries[0]->activeSelf());
    EXPECT_FALSE(entries[1]->activeSelf());
    EXPECT_TRUE(entries[2]->activeSelf());
    EXPECT_FALSE(entries[3]->activeSelf());

    // Past the end of the list nothing is activated.
    wave->CurrentlySpawned = 3;
    wave->GotKillHandler();
    engine->runSeconds(5.1);
    EXPECT_FALSE(entries[3]->activeSelf());
}

}  // namespace
}  // namespace longshot

namespace longshot {
namespace {

struct StillKillCamera : testing::RulesFixture {
    PlayActionCam* cam = nullptr;
    FreezeScene* freeze = nullptr;

    void build(int enemies) {
        buildMission(keys::StillMode, enemies, std::vector<float>(static_cast<std::size_t>(enemies), 60.0f));
        SceneObject* k = scene().createObject("KillCamera");
        cam = k->addComponent<PlayActionCam>();
        freeze = k->addComponent<FreezeScene>();
    }
    bool armed() const { return cam->ActionCam && cam->FirstBullet; }
};

TEST_F(StillKillCamera, ArmsOneSecondAfterTheKillThatLeavesOneEnemy) {
    build(3);
    kill(0);
    engine->runSeconds(1.1);
    EXPECT_FALSE(armed());  // two were left
    kill(1);
    engine->runSeconds(0.9);
    EXPECT_FALSE(armed());
    engine->runSeconds(0.2);
    EXPECT_TRUE(armed());
    EXPECT_EQ(freeze->TargetEnemy.get(), enemies[2]);
}

TEST_F(StillKillCamera, TheTargetIsTheLastEnemyOfTheListStillStanding) {
    // Killed out of list order: the last entry's body still lies there, the first one stands.
    build(3);
    kill(2);
    kill(1);
    engine->runSeconds(1.1);
    ASSERT_TRUE(armed());
    EXPECT_EQ(freeze->TargetEnemy.get(), enemies[0]);

    // A removed body is skipped like any entry that is gone.
    build(3);
    kill(0);
    kill(2);
    enemies[2]->destroy();
    engine->runSeconds(1.1);
    ASSERT_TRUE(armed());
    EXPECT_EQ(freeze->TargetEnemy.get(), enemies[1]);
}

TEST_F(StillKillCamera, TheCheckReadsTheCountWhenItRuns) {
    // Two kills within a second: the first kill's check already finds one enemy left.
    build(3);
    kill(0);
    engine->runSeconds(0.5);
    kill(1);
    engine->runSeconds(0.45);
    EXPECT_FALSE(armed());
    engine->runSeconds(0.1);
    EXPECT_TRUE(armed());

    // Two kills within a second that leave none: neither check arms.
    build(2);
    kill(0);
    engine->runSeconds(0.5);
    kill(1);
    engine->runSeconds(2);
    EXPECT_FALSE(armed());
}

TEST_F(StillKillCamera, OnlyStillMissionsArm) {
    for (int mode : {int{keys::StoryMode}, int{keys::ChallengeMode}, int{keys::ZombieMode}}) {
        buildMission(mode, 2);
        cam = scene().createObject("KillCamera")->addComponent<PlayActionCam>();
        kill(0);
        engine->runSeconds(1.5);
        EXPECT_FALSE(armed()) << mode;
    }
}

}  // namespace
}  // namespace longshot
