/*
 * Drives a GamePlayManager through the ways a level can end or be interrupted, and checks what it
 * leaves in the preferences, on the panels and in the active scene. Tests write the run selection
 * first and call buildLevel after it, because the manager takes the story level for its payment
 * when it is created. Simulated time then moves through runSeconds, with checks placed just before
 * and just after a delay runs out. Shown panels are compared as a whole bit set, so a panel
 * wrongly left open fails a check as surely as a missing one.
 */
#include <gtest/gtest.h>

#include "mission/gameplay_manager.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "mission_fixture.h"
#include "platform/audio/audio_system.h"
#include "platform/shooter/fps_player.h"

namespace longshot {
namespace {

using testing::LevelFixture;
using MissionRun = LevelFixture;

struct PayCase {
    const char* name;
    int mode;
    const char* levelKey;
    // Written under levelKey, whose base differs by mode: a stored zombie 0 must produce
    // ZombieLevel2, while a stored challenge 0 produces Challenge1.
    int stored;
    const char* progressKey;
    int coins;   // paid by the first completion
    float xp;
};

// The wallet starts at 7, so the payment has to be added and not assigned: story 3 ends at 7 + 300
// = 307 coins with 4.5 XP.
TEST_F(MissionRun, FirstCompletionPaysOnceInEveryMode) {
    // Story level n pays row n - 1 of the table (coins 100 (n), xp 1.5 n); the other modes 1000.
    const PayCase cases[] = {
        {"story 3", keys::StoryMode, keys::CurrentLevel, 3, "Level4", 300, 4.5f},
        {"story 10", keys::StoryMode, keys::CurrentLevel, 10, "Level11", 1000, 15.0f},
        {"challenge 0", keys::ChallengeMode, keys::CurrentChallenge, 0, "Challenge1", 1000, 0},
        {"still 12", keys::StillMode, keys::CurrentStillLevel, 12, "StillLevel13", 1000, 0},
        {"zombie 0", keys::ZombieMode, keys::CurrentZombieLevel, 0, "ZombieLevel2", 1000, 0},
    };
    for (const PayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one preferences store. Without the wipe, the XP from the story cases
        // would still be there when the challenge case expects no XP key.
        prefs().deleteAll();
        prefs().setInt(keys::Mode, c.mode);
        prefs().setInt(c.levelKey, c.stored);
        prefs().setInt(keys::Coins, 7);
        buildLevel();
        gm->GameComplete();
        EXPECT_EQ(prefs().getString(c.progressKey), keys::Done);
        EXPECT_EQ(prefs().getInt(keys::Coins), 7 + c.coins);
        EXPECT_FLOAT_EQ(prefs().getFloat(keys::CurrentXP), c.xp);
        // Reading a missing key could look like zero XP, so presence is checked separately: modes
        // other than story must not create the key.
        EXPECT_EQ(prefs().hasKey(keys::CurrentXP), c.mode == keys::StoryMode);
        EXPECT_TRUE(gm->IsCompleted && gm->GameDone);

        // A replay of the unlocked level, and a second call in the same run, pay nothing.
        gm->GameComplete();
        // A new manager starts without the old one's flags. What tells it that the level was
        // already paid is the progress key still in the preferences.
        buildLevel();
        gm->GameComplete();
        EXPECT_EQ(prefs().getInt(keys::Coins), 7 + c.coins);
        EXPECT_FLOAT_EQ(prefs().getFloat(keys::CurrentXP), c.xp);
    }
}

// Completion reads the level twice. The progress key follows the preference as it stands at that
// moment, 5 giving Level6, while the payment stays with level 2 and its 100 * 2 = 200 coins.
TEST_F(MissionRun, StoryPaymentUsesTheLevelTakenAtCreation) {
    prefs().setInt(keys::CurrentLevel, 2);
    buildLevel();
    prefs().setInt(keys::CurrentLevel, 5);  // changed under a running level
    gm->GameComplete();
    EXPECT_TRUE(prefs().hasKey("Level6"));
    EXPECT_EQ(prefs().getInt(keys::Coins), 200);  // row 1, the level of the scene's creation
}

// The unlock is not tied to the first payment. Deleting the key and completing level 4 again must
// bring it back while the coins stay as they were; level 3 must not write it.
TEST_F(MissionRun, StoryLevelFourWritesChallengeUnlockOnEveryCompletion) {
    prefs().setInt(keys::CurrentLevel, 4);
    buildLevel();
    gm->GameComplete();
    EXPECT_EQ(prefs().getString(keys::ChallegeUnlock), keys::Done);
    const int coins = prefs().getInt(keys::Coins);
    prefs().deleteKey(keys::ChallegeUnlock);
    buildLevel();
    gm->GameComplete();
    EXPECT_EQ(prefs().getString(keys::ChallegeUnlock), keys::Done);
    EXPECT_EQ(prefs().getInt(keys::Coins), coins);

    prefs().deleteKey(keys::ChallegeUnlock);
    prefs().setInt(keys::CurrentLevel, 3);
    buildLevel();
    gm->GameComplete();
    EXPECT_FALSE(prefs().hasKey(keys::ChallegeUnlock));
}

// The complete panel opens between 1.4 and 1.6 s after the call. The statistics follow later,
// still hidden at 1.6 s and visible by 4.0 s.
TEST_F(MissionRun, CompletionStopsTheRunAndShowsItsPanelsInScaledTime) {
    buildLevel();
    gm->GameComplete();
    EXPECT_FALSE(controls->activeSelf());
    EXPECT_FLOAT_EQ(crossHair->alpha, 0);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    engine->runSeconds(1.4);
    EXPECT_EQ(shownPanels(), 0);
    engine->runSeconds(0.2);
    EXPECT_EQ(shownPanels(), 1 << 1);
    EXPECT_FALSE(stats->activeSelf());
    engine->runSeconds(2.4);
    EXPECT_TRUE(stats->activeSelf());
}

// A failure does not cancel a completion already under way. Panel 2 shows at 0.5 s, then panel 1
// takes its place by 0.5 + 1.1 = 1.6 s.
TEST_F(MissionRun, FailureBeforeTheCompletePanelIsReplacedByIt) {
    buildLevel();
    gm->GameComplete();
    engine->runSeconds(0.5);
    gm->GameFailed();
    EXPECT_EQ(shownPanels(), 1 << 2);
    EXPECT_TRUE(gm->isFailed());
    EXPECT_TRUE(resultsSound->mute);
    engine->runSeconds(1.1);
    EXPECT_EQ(shownPanels(), 1 << 1);
    // The complete panel is up now: a later failure is refused.
    gm->GameFailed();
    EXPECT_EQ(shownPanels(), 1 << 1);
    // After a failure the results control leads nowhere on the completion side.
    gm->showCompletePanel();
    // Long enough to matter: after the same call without a failure, panel 5 opens between 2.9 and
    // 3.1 s.
    engine->runSeconds(3.2);
    EXPECT_FALSE(panel(5).activeSelf());
}

TEST_F(MissionRun, CompletionWhileTheFailurePanelShowsDoesNothing) {
    prefs().setInt(keys::CurrentLevel, 1);
    buildLevel();
    gm->GameFailed();
    gm->GameComplete();
    EXPECT_FALSE(gm->IsCompleted);
    EXPECT_FALSE(prefs().hasKey("Level2"));
    // Two seconds is past the 1.6 s by which an accepted completion would have replaced panel 2.
    engine->runSeconds(2.0);
    EXPECT_EQ(shownPanels(), 1 << 2);
    EXPECT_FALSE(stats->activeSelf());
    engine->runSeconds(1.0);  // 2.95 s after the failure
    EXPECT_TRUE(stats->activeSelf());
}

TEST_F(MissionRun, ResultSequencesRunInRealTime) {
    buildLevel();
    gm->GameComplete();
    gm->showCompletePanel();
    // Stopped only after both calls, so the sequences are already running when scaled time
    // freezes.
    engine->clock().timeScale = 0;
    engine->runSeconds(2.9);
    EXPECT_EQ(shownPanels(), 0);  // the delayed Complete waits in scaled time
    engine->runSeconds(0.2);
    EXPECT_EQ(shownPanels(), 1 << 5);

    buildLevel();
    gm->GameFailed();
    gm->showFailPanel();
    engine->clock().timeScale = 0;
    // The failure sequence is the longer one: panel 2 holds at 6.4 s and panel 6 has replaced it
    // at 6.6 s.
    engine->runSeconds(6.4);
    EXPECT_EQ(shownPanels(), 1 << 2);
    engine->runSeconds(0.2);
    EXPECT_EQ(shownPanels(), 1 << 6);
}

TEST_F(MissionRun, PauseResumeAndTheHealthOffer) {
    prefs().setString(keys::Audio, keys::On);
    buildLevel();
    gm->Pause();
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 0);
    EXPECT_EQ(shownPanels(), 1 << 0);
    EXPECT_TRUE(AudioSystem::of(*engine).paused());
    EXPECT_FLOAT_EQ(crossHair->alpha, 0);
    gm->Resume();
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    EXPECT_EQ(shownPanels(), 0);
    EXPECT_FALSE(AudioSystem::of(*engine).paused());
    EXPECT_FLOAT_EQ(crossHair->alpha, 1);

    // Sound stays off on resume when the setting says so.
    prefs().setString(keys::Audio, keys::Off);
    gm->Pause();
    gm->Resume();
    EXPECT_TRUE(AudioSystem::of(*engine).paused());

    FpsPlayer* player = engine->activeScene()->createObject("Player")->addComponent<FpsPlayer>();
    // Any value away from 120 would do; it makes the refill visible.
    player->hitPoints = 12;
    gm->ShowRewarded();
    EXPECT_EQ(shownPanels(), 1 << 3);
    gm->GiveHealth();
    EXPECT_FLOAT_EQ(player->hitPoints, 120);
    EXPECT_FLOAT_EQ(crossHair->alpha, 1);
}

TEST_F(MissionRun, AMissingPanelEndsOnlyThatOperation) {
    buildLevel();
    // Leaves only panels 0 and 1. The helper shownPanels reads seven entries, so it must not be
    // called after this.
    gm->Panel_Refrences.resize(2);
    gm->GameFailed();  // panel 2 is missing: stops after the steps before it
    EXPECT_TRUE(gm->isFailed());
    EXPECT_TRUE(gm->GameDone);
    gm->Pause();
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 0);
    // Scaled time is restarted by hand, without Resume, so the next three seconds pass on both
    // clocks.
    engine->clock().timeScale = 1;
    engine->runSeconds(3.0);
    EXPECT_TRUE(stats->activeSelf());
}

// ---- leaving the scene ----------------------------------------------------------------------

struct NextCase {
    const char* name;
    // Written after a full wipe, so keys not listed here are absent when the level is built.
    std::vector<std::pair<const char*, int>> before;
    std::vector<std::pair<const char*, int>> after;  // int keys expected
    // Tells whether the weather key exists at all afterwards, since several moves must leave it
    // unwritten.
    bool weatherWritten;
    int scene;  // -1: stays
};

TEST_F(MissionRun, NextAdvancesTheSelectionAndLoadsTheNextScene) {
    using namespace keys;
    // Still and story levels are stored from 1, zombie and challenge levels from 0. Stored zombie
    // 9 is therefore the tenth level: Next sets the mode to 1 and writes the weather, but no scene
    // is loaded.
    const NextCase cases[] = {
        {"story 5", {{Mode, 0}, {CurrentLevel, 5}}, {{CurrentLevel, 6}, {CurrentWeather, 0}}, true, 3},
        {"story 10 into still 1", {{Mode, 0}, {CurrentLevel, 10}}, {{Mode, 2}, {CurrentStillLevel, 1}}, false, 6},
        {"still 3", {{Mode, 2}, {CurrentStillLevel, 3}}, {{CurrentStillLevel, 4}}, false, 5},
        {"still 12 into zombie 1", {{Mode, 2}, {CurrentStillLevel, 12}}, {{Mode, 3}, {CurrentZombieLevel, 0}, {CurrentWeather, 2}}, true, 2},
        {"zombie 0", {{Mode, 3}, {CurrentZombieLevel, 0}}, {{CurrentZombieLevel, 1}, {CurrentWeather, 2}}, true, 3},
        {"zombie 10 stays", {{Mode, 3}, {CurrentZombieLevel, 9}}, {{Mode, 1}, {CurrentZombieLevel, 9}, {CurrentWeather, 2}}, true, -1},
        {"challenge 2", {{Mode, 1}, {CurrentChallenge, 2}}, {{CurrentChallenge, 3}, {CurrentWeather, 0}}, true, 3},
        {"challenge 9 to the menu", {{Mode, 1}, {CurrentChallenge, 9}}, {{CurrentChallenge, 9}}, false, 1},
        {"unknown mode", {{Mode, 7}}, {{Mode, 7}}, false, -1},
        // A stored level past the table leads nowhere and writes nothing.
        {"story 11", {{Mode, 0}, {CurrentLevel, 11}}, {{CurrentLevel, 11}}, false, -1},
        {"story 12", {{Mode, 0}, {CurrentLevel, 12}}, {{CurrentLevel, 12}}, false, -1},
        {"challenge 10", {{Mode, 1}, {CurrentChallenge, 10}}, {{CurrentChallenge, 10}}, false, -1},
        {"zombie 10", {{Mode, 3}, {CurrentZombieLevel, 10}}, {{CurrentZombieLevel, 10}}, false, -1},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().deleteAll();
        for (auto [k, v] : c.before) prefs().setInt(k, v);
        // No case expects scene 4, so a load that happens can't be mistaken for staying.
        buildLevel(4);
        AlwaysActive::Instance()->ComingFromGamePlay = true;
        gm->Next();
        // The fallback -99 keeps a missing key from passing as a stored 0.
        for (auto [k, v] : c.after) EXPECT_EQ(prefs().getInt(k, -99), v) << k;
        EXPECT_EQ(prefs().hasKey(CurrentWeather), c.weatherWritten);
        EXPECT_EQ(panel(4).activeSelf(), c.scene != -1);
        // The load comes about two seconds after the call: still scene 4 at 1.9 s, changed at 2.1
        // s. Panel 4 is up during that wait.
        engine->runSeconds(1.9);
        EXPECT_EQ(sceneIndex(), 4);
        engine->runSeconds(0.2);
        EXPECT_EQ(sceneIndex(), c.scene == -1 ? 4 : c.scene);
        if (c.scene == scenes::Menu) {
            EXPECT_FALSE(AlwaysActive::Instance()->ComingFromGamePlay);
        }
    }
}

TEST_F(MissionRun, NextWritesTheTutorialFlagsExceptBetweenStoryLevels) {
    prefs().setInt(keys::Mode, keys::StoryMode);
    prefs().setInt(keys::CurrentLevel, 1);
    buildLevel();
    gm->Next();
    EXPECT_FALSE(prefs().hasKey(keys::Tutorial));
    for (int mode : {keys::ChallengeMode, keys::StillMode, keys::ZombieMode}) {
        // Also removes the flags written in the previous round, which would otherwise satisfy the
        // checks below.
        prefs().deleteAll();
        prefs().setInt(keys::Mode, mode);
        buildLevel();
        gm->Next();
        EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done) << mode;
        EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done) << mode;
    }
}

TEST_F(MissionRun, PauseHoldsTheNextLevelLoad) {
    prefs().setInt(keys::Mode, keys::StoryMode);
    prefs().setInt(keys::CurrentLevel, 1);
    buildLevel(2);
    gm->Next();
    engine->runSeconds(1.0);
    gm->Pause();
    engine->runSeconds(5.0);
    EXPECT_EQ(sceneIndex(), 2);
    gm->Resume();
    // The five paused seconds don't count: 1.0 + 0.9 = 1.9 s is still too early, and 0.2 s more
    // completes the wait.
    engine->runSeconds(0.9);
    EXPECT_EQ(sceneIndex(), 2);
    engine->runSeconds(0.2);
    EXPECT_EQ(sceneIndex(), scenes::storyScene(2));
}

TEST_F(MissionRun, RestartHomeAndLoadSceneChangeSceneAtOnce) {
    buildLevel(5);
    engine->clock().timeScale = 0;
    gm->Restart();  // outside a frame the scene goes at once
    // The checks now go through the engine, because the scene that owns gm is being replaced.
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    engine->frame();
    EXPECT_EQ(sceneIndex(), 5);

    buildLevel(3);
    holder->ComingFromGamePlay = true;
    engine->clock().timeScale = 0;
    gm->Home();
    // The holder outlives the level scene, so its flag can still be read after Home.
    EXPECT_FALSE(holder->ComingFromGamePlay);
    engine->frame();
    EXPECT_EQ(sceneIndex(), 1);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);

    buildLevel(3);
    gm->LoadScene(6);
    engine->frame();
    EXPECT_EQ(sceneIndex(), 6);
}

}  // namespace
}  // namespace longshot
