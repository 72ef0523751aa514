/*
 * Checks the rules that turn kills, headshots, health lost and ammunition into challenge counts,
 * completion or failure, and the tally shown at the end. Stored values go in first, buildMission
 * then makes a level whose components read them, and the test shoots through the hit boxes,
 * damages the player or sets the totals directly. Results are read from the run manager, the
 * counter's text and the analytics events. Loops build a new level for each case.
 */
#include <gtest/gtest.h>

#include "mission/mission_rules.h"
#include "platform/runtime/guard.h"
#include "rules_fixture.h"
#include "weapons/weapon_behavior.h"

namespace longshot {
namespace {

using Stats = testing::RulesFixture;

// Event names number the challenges from 1 while the store counts from 0: challenge 4 gives
// M4L5Complete.
std::string completeEvent(int challenge) { return "M4L" + std::to_string(challenge + 1) + "Complete"; }

TEST_F(Stats, HeadshotChallengesCompleteAtTheirGoal) {
    struct Case {
        int challenge;
        int goal;
        bool counts;  // shows the count on the challenge counter
    };
    for (const Case c : {Case{0, 3, true}, Case{2, 5, true}, Case{4, 1, false}, Case{6, 7, true}}) {
        SCOPED_TRACE(c.challenge);
        prefs().setInt(keys::CurrentChallenge, c.challenge);
        // Eight enemies leave one alive even at the highest goal of seven, so the headshots
        // complete the run before the kill list is cleared.
        buildMission(keys::ChallengeMode, 8);
        EXPECT_TRUE(uiParent->activeSelf());
        // Stops one short of the goal to show that the run is still open; with a goal of 1 nothing
        // is shot here.
        for (int i = 0; i < c.goal - 1; ++i) kill(i, true);
        EXPECT_FALSE(gm->IsCompleted);
        if (c.counts) {
            EXPECT_EQ(display->text, std::to_string(c.goal - 1));
        }
        kill(c.goal - 1, true);
        EXPECT_TRUE(gm->IsCompleted);
        EXPECT_EQ(completionEvents(completeEvent(c.challenge)), 1);
        EXPECT_EQ(stats->TotalHeadShots, c.goal);
    }
}

TEST_F(Stats, HeadshotsOutsideTheChallengesOnlyCount) {
    for (int mode : {keys::StoryMode, keys::StillMode, keys::ZombieMode}) {
        // Challenge 4 completes on a single headshot, so its number is stored to show that the
        // other modes ignore it.
        prefs().setInt(keys::CurrentChallenge, 4);
        buildMission(mode, 2);
        EXPECT_FALSE(uiParent->activeSelf());
        kill(0, true);
        hitBox(1, true).Damage(1);  // a head hit that does not kill still counts
        EXPECT_EQ(stats->TotalHeadShots, 2);
        // Read while the second enemy lives; the body shot below clears the kill list.
        EXPECT_FALSE(gm->IsCompleted);
        kill(1, false);  // a body hit is no headshot
        EXPECT_EQ(stats->TotalHeadShots, 2);
    }
}

TEST_F(Stats, ChallengeOneCountsOnlyKillsFifteenUnitsOrMoreAway) {
    prefs().setInt(keys::CurrentChallenge, 1);
    // The distances lie on both sides of the limit: 14.9 and 3 do not count, 15, 40 and 15.5 do,
    // so the third counted kill is the fifth shot.
    buildMission(keys::ChallengeMode, 5, {14.9f, 15.0f, 3.0f, 40.0f, 15.5f});
    kill(0);
    EXPECT_EQ(stats->_50mKills, 0);
    EXPECT_EQ(display->text, "0");  // a near kill refreshes the counter with the same count
    kill(1);
    EXPECT_EQ(stats->_50mKills, 1);
    EXPECT_EQ(display->text, "1");
    kill(2);
    kill(3);
    EXPECT_EQ(display->text, "2");
    EXPECT_FALSE(gm->IsCompleted);
    kill(4);
    EXPECT_EQ(stats->_50mKills, 3);
    EXPECT_TRUE(gm->IsCompleted);
}

TEST_F(Stats, LongRangeKillsCountInEveryMode) {
    buildMission(keys::StoryMode, 2, {15.0f, 14.0f});
    display->text = "untouched";
    kill(0);
    kill(1);
    EXPECT_EQ(stats->_50mKills, 1);
    EXPECT_EQ(display->text, "untouched");
}

TEST_F(Stats, CheckChallengeCompletionCompletesOnceOrTwice) {
    struct Case {
        int challenge;
        int completions;
    };
    // Headshots 0, health lost 0 and no long-range kills: the rules of 0, 1, 2, 4, 7 and 9 fire
    // beside the final completion; 6 needs seven headshots; 3, 5 and 8 have no rule of their own.
    const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 1}, {6, 1}, {7, 2}, {8, 1}, {9, 2}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.challenge);
        prefs().setInt(keys::CurrentChallenge, c.challenge);
        buildMission(keys::ChallengeMode, 0);
        stats->CheckChallengeCompletion();
        // Events are counted because the run manager's flag cannot tell one completion from two.
        EXPECT_EQ(completionEvents(completeEvent(c.challenge)), c.completions);
    }
}

TEST_F(Stats, CheckChallengeCompletionRulesReadTheirNumbers) {
    struct Case {
        int challenge;
        int headShots;
        int longKills;
        float healthLost;
        int completions;
        const char* display;  // "" : untouched
    };
    // Limits are tried on both sides: 7 allows a loss of 60 but not 60.5, 9 allows 80 but not 81,
    // and 6 needs seven headshots. Two completions mean the challenge's own rule fired beside the
    // final one.
    const Case cases[] = {
        {1, 0, 3, 0, 1, ""},     // three long-range kills already completed through the deaths
        {4, 1, 0, 0, 1, "5"},    // challenge 4 shows the kills; a headshot spoils its own rule
        {6, 7, 0, 0, 2, "7"},
        {6, 6, 0, 0, 1, "6"},
        {7, 0, 0, 60, 2, ""},
        {7, 0, 0, 60.5f, 1, ""},
        {9, 0, 0, 80, 2, ""},
        {9, 0, 0, 81, 1, ""},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.challenge);
        prefs().setInt(keys::CurrentChallenge, c.challenge);
        buildMission(keys::ChallengeMode, 0);
        // Challenges 6, 7 and 9 come up twice and share an event name, so earlier completions must
        // be out of the journal before counting.
        resetServiceJournals(*engine);
        display->text = "";
        stats->TotalKills = 5;
        stats->TotalHeadShots = c.headShots;
        stats->_50mKills = c.longKills;
        player->TotalHealthLost = c.healthLost;
        stats->CheckChallengeCompletion();
        EXPECT_EQ(completionEvents(completeEvent(c.challenge)), c.completions);
        EXPECT_EQ(display->text, c.display);
    }
}

TEST_F(Stats, AmmoUsedCompletesTheRun) {
    prefs().setInt(keys::CurrentChallenge, 8);
    buildMission(keys::ChallengeMode, 0);
    // No enemy and no shot is involved: the call itself completes the run.
    stats->AmmoUsed(17);
    EXPECT_TRUE(gm->IsCompleted);
}

TEST_F(Stats, ChallengeEightShowsTheAmmunitionUsedFromTheSecondFrame) {
    for (int challenge : {8, 7}) {
        SCOPED_TRACE(challenge);
        prefs().setInt(keys::CurrentChallenge, challenge);
        buildMission(keys::ChallengeMode, 0);
        auto* gun = scene().createObject("Gun")->addComponent<WeaponBehavior>();
        gun->ammo = 90;
        gun->bulletsLeft = 30;
        display->text = "";
        engine->frame();  // finds the weapon; the counter starts on the next frame
        EXPECT_EQ(stats->Gun.get(), challenge == 8 ? gun : nullptr);
        EXPECT_EQ(display->text, "");
        // The expected use is the drop in ammo plus bulletsLeft from the 90 + 30 = 120 at the
        // start: 90 + 26 = 116 gives 4, and 60 + 26 = 86 below gives 34.
        gun->bulletsLeft = 26;  // four shots
        engine->frame();
        engine->frame();
        EXPECT_EQ(display->text, challenge == 8 ? "4" : "");
        gun->ammo = 60;  // a reload and 30 more
        engine->frame();
        engine->frame();
        EXPECT_EQ(display->text, challenge == 8 ? "34" : "");
        EXPECT_FALSE(gm->isFailed());
    }

    // The weapon put away and another taken: the counter follows the one in hand.
    prefs().setInt(keys::CurrentChallenge, 8);
    buildMission(keys::ChallengeMode, 0);
    SceneObject* other = scene().createObject("Other");
    other->setActive(false);
    auto* second = other->addComponent<WeaponBehavior>();
    second->ammo = 50;
    second->bulletsLeft = 10;
    auto* first = scene().createObject("Gun")->addComponent<WeaponBehavior>();
    first->ammo = 90;
    first->bulletsLeft = 30;
    engine->runFrames(3);
    EXPECT_EQ(display->text, "0");
    first->object().setActive(false);
    other->setActive(true);
    engine->runFrames(2);  // one frame to find it, one to show it
    EXPECT_EQ(stats->Gun.get(), second);
    // The first weapon stood at 0, so the changed number shows that the text has moved on to the
    // second.
    EXPECT_EQ(display->text, "20");
}

// ---- the player's hits ----------------------------------------------------------------------

TEST_F(Stats, APlayerHitBelowTenHitPointsFailsTheRunAndTakesNothingAndADownedPlayerLoses) {
    struct Case {
        float hitPoints;
        float damage;
        bool fails;
        float after;
    };
    const Case cases[] = {
        {9.5f, 5, true, 9.5f},
        {10, 15, true, -5},    // at 10 the full damage goes, even below 0, and a downed player loses
        {10, 10, true, 0},
        {10, 9, false, 1},
        {120, 30, false, 90},
        {0.5f, 5, false, 0},   // a downed player takes nothing more and fails nothing
        {-3, 5, false, 0},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.hitPoints);
        buildMission(keys::StoryMode, 0);
        player->hitPoints = c.hitPoints;
        player->applyDamage(c.damage);
        EXPECT_EQ(gm->isFailed(), c.fails);
        EXPECT_FLOAT_EQ(player->hitPoints, c.after);
        // The loss is counted in full even when no hit points go: 9.5 hit by 5 keeps 9.5 and still
        // records 5.
        EXPECT_FLOAT_EQ(player->TotalHealthLost, c.damage);
    }
}

TEST_F(Stats, AfterCompletionThePlayerLosesNoHitPointsButTheLossIsCounted) {
    buildMission(keys::StoryMode, 0);
    gm->GameComplete();
    player->hitPoints = 50;
    player->applyDamage(20);
    // 5 is below ten, where a hit would fail a run still going; after completion it must not.
    player->hitPoints = 5;
    player->applyDamage(20);
    EXPECT_FLOAT_EQ(player->hitPoints, 5);
    EXPECT_FALSE(gm->isFailed());
    EXPECT_FLOAT_EQ(player->TotalHealthLost, 40);
}

TEST_F(Stats, HealthChallengesShowTheWholeHealthLost) {
    for (int challenge : {7, 9, 3}) {
        SCOPED_TRACE(challenge);
        prefs().setInt(keys::CurrentChallenge, challenge);
        buildMission(keys::ChallengeMode, 0);
        display->text = "";
        player->applyDamage(12.7f);
        // 12.7 + 0.6 = 13.3 shows as 13. Dropping the fraction at each hit would give 12, so the
        // total must keep it.
        player->applyDamage(0.6f);
        EXPECT_EQ(display->text, challenge == 3 ? "" : "13");
    }
}

// ---- the results tally ----------------------------------------------------------------------

struct TallyCase {
    const char* name;
    int mode;
    const char* levelKey;
    int stored;
    const char* bonus;  // the test table's row r pays 100 (r + 1) coins and 1.5 (r + 1) xp
    const char* xp;
};

TEST_F(Stats, TheResultsTallyCountsUpInOrderAndShowsContinue) {
    // Story level 3 reads row 2: 100 × 3 = 300 coins and 1.5 × 3 = 4.5 xp; challenge 3 reads row
    // 9, giving 1000 and 15. Still and zombie expect 1000 with 5 xp, which no row pays, so that
    // pair does not come from one row of the table.
    const TallyCase cases[] = {
        {"story 3", keys::StoryMode, keys::CurrentLevel, 3, "300", "4.5"},
        {"challenge 3 shows row 9", keys::ChallengeMode, keys::CurrentChallenge, 3, "1000", "15"},
        {"still", keys::StillMode, keys::CurrentStillLevel, 7, "1000", "5"},
        {"zombie", keys::ZombieMode, keys::CurrentZombieLevel, 2, "1000", "5"},
    };
    for (const TallyCase& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setInt(c.levelKey, c.stored);
        buildMission(c.mode, 2);
        kill(0, true);
        kill(1, true);
        stats->ShowResults();
        engine->frame();
        EXPECT_NE(bonus->text, c.bonus);  // scrambling on the way
        // The checks follow the order of the tally: after 1 s the bonus has settled and the total
        // still waits, 0.7 s later the headshots are in, and 0.95 s after that the total, the xp
        // and Continue are shown.
        engine->runSeconds(1.0);
        EXPECT_EQ(bonus->text, c.bonus);
        EXPECT_EQ(total->text, "0");
        engine->runSeconds(0.7);
        EXPECT_EQ(headShots->text, "2");
        EXPECT_FALSE(continueButton->activeSelf());
        engine->runSeconds(0.5 + 0.4 + 0.05);
        EXPECT_EQ(total->text, c.bonus);
        EXPECT_EQ(xp->text, c.xp);
        EXPECT_TRUE(continueButton->activeSelf());
        EXPECT_FLOAT_EQ(stats->TotalScore, stats->LevelBonus);
    }
}

TEST_F(Stats, AResultsRowPastTheTableLeavesTheLinesAsAuthored) {
    prefs().setInt(keys::CurrentLevel, 1);
    buildMission(keys::StoryMode, 0);
    gm->RewardData->RewardsList.resize(0);
    EXPECT_THROW(stats->ShowResults(), MissingReference);  // the runtime's guard logs it
    // Longer than the full tally of about 2.7 s, so a count that had started anyway would show.
    engine->runSeconds(3);
    EXPECT_EQ(bonus->text, "0");
    EXPECT_FALSE(continueButton->activeSelf());
}

TEST(StatText, PlainDecimal) {
    EXPECT_EQ(statText(1000.0f), "1000");
    EXPECT_EQ(statText(2.5f), "2.5");
    EXPECT_EQ(statText(0.0f), "0");
    EXPECT_EQ(statText(std::int32_t{-7}), "-7");
}

TEST(MissionRulesHooks, AreInstalledAtStartUp) {
    // No level is built here: the hooks must be set without one.
    EXPECT_TRUE(FpsPlayer::hooks().hit);
    EXPECT_TRUE(FpsPlayer::hooks().loseHitPoints);
    EXPECT_TRUE(EnemyHealth::hooks().death);
    EXPECT_TRUE(EnemyHealth::hooks().headHit);
    EXPECT_TRUE(EnemyHealth::hooks().headHitBulletTime);
}

}  // namespace
}  // namespace longshot
