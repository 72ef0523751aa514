/*
 * Checks which objects ModeManager and StillMissionsHandler switch on for the stored mode and
 * level. ModeManager works in two stages: activating its object prepares the mode, objective and
 * icon, and a later ChallengeHandler call reveals the chosen level and the interface. Preferences
 * must therefore be written before build, which ends by activating the object. The TutorialDone
 * key decides whether the normal set-up or the tutorial set-up runs.
 */
#include <gtest/gtest.h>

#include "mission/mode_manager.h"
#include "mission/still_missions_handler.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_image.h"
#include "rules_fixture.h"

namespace longshot {
namespace {

struct ModeSetup : testing::RulesFixture {
    ModeManager* modes = nullptr;
    SceneObject* levelMode = nullptr;
    SceneObject* challenge = nullptr;
    SceneObject* survival = nullptr;
    SceneObject* enemyCounter = nullptr;
    SceneObject* objectivePanel = nullptr;
    SceneObject* helper = nullptr;
    SceneObject* movePlayer = nullptr;
    UiText* objective = nullptr;
    UiText* objectiveInGame = nullptr;
    UiImage* icon = nullptr;
    CanvasGroup *ui1 = nullptr, *ui2 = nullptr, *uiCanvas = nullptr, *fpsUi = nullptr;
    std::vector<SceneObject*> challenges, zombies;
    std::vector<std::shared_ptr<Sprite>> sprites;

    // Objects start inactive by default, so finding one active later shows that the code under
    // test switched it on.
    SceneObject* root(const std::string& name, bool active = false) {
        SceneObject* o = scene().createObject(name);
        o->setActive(active);
        return o;
    }
    // Returns the manager for wiring and hands the CanvasGroup back through g for the checks.
    // Alpha starts at 0 so that a reveal can be seen.
    CanvasGroupManager* group(const std::string& name, CanvasGroup*& g) {
        SceneObject* o = scene().createObject(name);
        g = o->addComponent<CanvasGroup>();
        g->alpha = 0;
        return o->addComponent<CanvasGroupManager>();
    }

    void build(int mode) {
        buildMission(mode, 0);
        levelMode = root("LevelMode");
        challenge = root("Challenge");
        survival = root("Survival");
        // Starts active, unlike the others, because the challenge and zombie set-ups have to turn
        // it off.
        enemyCounter = root("EnemyCounter", true);
        objectivePanel = root("ObjectivePanel");
        helper = root("Helper");
        movePlayer = root("MovePlayer");
        objective = text("Objective", nullptr);
        objectiveInGame = text("ObjectiveInGame", nullptr);
        icon = scene().createObject("Icon")->addComponent<UiImage>();
        // Some tests call build more than once. Entries kept from the earlier scene would shift
        // the indices and leave old pointers in the lists.
        challenges.clear();
        zombies.clear();
        sprites.clear();
        // Kept inactive while the lists and references are filled in; otherwise the set-up would
        // run on an unwired component.
        SceneObject* o = root("Modes");
        modes = o->addComponent<ModeManager>();
        // Three entries per list, so indices 0 to 2 are valid.
        for (int i = 0; i < 3; ++i) {
            challenges.push_back(root("C" + std::to_string(i)));
            zombies.push_back(root("Z" + std::to_string(i)));
            sprites.push_back(std::make_shared<Sprite>());
            modes->Challenges.emplace_back(challenges.back());
            modes->Container.emplace_back(zombies.back());
            modes->Icons.emplace_back(sprites.back());
            modes->Objectives.push_back("challenge " + std::to_string(i));
            modes->ObjectivesZombie.push_back("zombies " + std::to_string(i));
        }
        modes->LevelMode = levelMode;
        modes->Challenge = challenge;
        modes->Survival = survival;
        modes->EnemyCounter = enemyCounter;
        modes->ObjectivePanel = objectivePanel;
        modes->ChallengeHelperUI = helper;
        modes->MovePlayer = movePlayer;
        modes->Objective = objective;
        modes->ObjectiveInGame = objectiveInGame;
        modes->IconDisplay = icon;
        modes->UI_1 = group("UI_1", ui1);
        modes->UI_2 = group("UI_2", ui2);
        modes->UICanvas = group("UICanvas", uiCanvas);
        modes->FPSUI = group("FPSUI", fpsUi);
        // Runs the set-up, so everything it reads has to be assigned above this line.
        o->setActive(true);
    }
};

TEST_F(ModeSetup, EachModeActivatesItsContent) {
    prefs().setString(keys::TutorialDone, keys::Done);
    prefs().setInt(keys::CurrentChallenge, 2);
    prefs().setInt(keys::CurrentZombieLevel, 1);

    build(keys::StoryMode);
    EXPECT_TRUE(levelMode->activeSelf() && enemyCounter->activeSelf());
    EXPECT_FALSE(challenge->activeSelf() || survival->activeSelf() || objectivePanel->activeSelf());

    build(keys::ChallengeMode);
    EXPECT_TRUE(challenge->activeSelf() && objectivePanel->activeSelf());
    // The chosen challenge itself is still hidden here. The set-up only prepares it, and
    // ChallengeHandler shows it.
    EXPECT_FALSE(enemyCounter->activeSelf() || levelMode->activeSelf() || challenges[2]->activeSelf());
    EXPECT_EQ(objective->text, "challenge 2");
    EXPECT_EQ(objectiveInGame->text, "challenge 2");

    // Zombie levels, and any other mode number, take the zombie set-up.
    for (int mode : {int{keys::ZombieMode}, 7}) {
        build(mode);
        EXPECT_TRUE(survival->activeSelf() && objectivePanel->activeSelf());
        EXPECT_FALSE(enemyCounter->activeSelf() || zombies[1]->activeSelf());
        EXPECT_EQ(objective->text, "zombies 1");
        EXPECT_EQ(icon->sprite.get(), sprites[1].get());
    }
}

TEST_F(ModeSetup, WithoutTheInLevelTutorialDoneOnlyTheTutorialSetUpRuns) {
    build(keys::ChallengeMode);
    EXPECT_FLOAT_EQ(ui1->alpha, 1);
    EXPECT_FLOAT_EQ(ui2->alpha, 1);
    EXPECT_TRUE(movePlayer->activeSelf());
    EXPECT_FALSE(challenge->activeSelf());
    // Still on because the challenge set-up, which would have hidden it, was not reached.
    EXPECT_TRUE(enemyCounter->activeSelf());
    engine->frame();
    EXPECT_FALSE(modes->Stats);  // looked up at start only once the tutorial is done
}

TEST_F(ModeSetup, TheRunStartActivatesTheChallengeOrZombieLevel) {
    prefs().setString(keys::TutorialDone, keys::Done);
    prefs().setInt(keys::CurrentChallenge, 1);
    prefs().setInt(keys::CurrentZombieLevel, 2);
    build(keys::ChallengeMode);
    // The statistics are looked up at start and not on activation, so a frame has to pass before
    // Stats is set.
    engine->frame();
    EXPECT_EQ(modes->Stats.get(), stats);
    modes->ChallengeHandler();
    EXPECT_TRUE(challenges[1]->activeSelf());
    EXPECT_FALSE(zombies[2]->activeSelf());
    EXPECT_FLOAT_EQ(uiCanvas->alpha, 1);
    EXPECT_FLOAT_EQ(fpsUi->alpha, 1);
    EXPECT_TRUE(helper->activeSelf());

    build(keys::ZombieMode);
    modes->ChallengeHandler();
    EXPECT_TRUE(zombies[2]->activeSelf());
    EXPECT_FALSE(challenges[1]->activeSelf());
}

TEST_F(ModeSetup, AnIndexPastTheListsEndsTheSetUpWhereItIs) {
    prefs().setString(keys::TutorialDone, keys::Done);
    // Past the end of the three-entry lists. Steps before the objective lookup take effect, and
    // those after it, such as hiding the enemy counter, do not.
    prefs().setInt(keys::CurrentChallenge, 5);
    build(keys::ChallengeMode);
    EXPECT_TRUE(challenge->activeSelf());       // done before the objective was looked up
    EXPECT_FALSE(objectivePanel->activeSelf());
    EXPECT_TRUE(enemyCounter->activeSelf());
    modes->ChallengeHandler();                   // guarded: nothing shown
    EXPECT_FLOAT_EQ(uiCanvas->alpha, 0);
}

TEST_F(ModeSetup, ResultsComeFromTheScenesStatistics) {
    prefs().setString(keys::TutorialDone, keys::Done);
    build(keys::ZombieMode);
    modes->GetResultFromStats();
    // Gives the results display time to finish before its final texts and the continue button are
    // checked.
    engine->runSeconds(2.7);
    EXPECT_EQ(bonus->text, "1000");
    EXPECT_EQ(xp->text, "5");
    EXPECT_TRUE(continueButton->activeSelf());
}

TEST_F(ModeSetup, StillScenesActivateTheStoredMission) {
    for (int mode : {int{keys::StillMode}, int{keys::StoryMode}}) {
        SCOPED_TRACE(mode);
        // The stored still level counts from 1, so 3 selects missions[2], the object named S3.
        prefs().setInt(keys::CurrentStillLevel, 3);
        buildMission(mode, 0);
        std::vector<SceneObject*> missions;
        SceneObject* counterRoot = root("Counter");
        SceneObject* o = root("Still");
        auto* still = o->addComponent<StillMissionsHandler>();
        for (int i = 0; i < 4; ++i) {
            missions.push_back(root("S" + std::to_string(i + 1)));
            still->Missions.emplace_back(missions.back());
        }
        still->Counter = counterRoot;
        // Activated only after the missions and counter are wired, for the same reason as in
        // build.
        o->setActive(true);
        const bool inStill = mode == keys::StillMode;
        EXPECT_EQ(missions[2]->activeSelf(), inStill);
        EXPECT_FALSE(missions[3]->activeSelf());
        EXPECT_EQ(counterRoot->activeSelf(), inStill);
        // Works outside still mode too: the story run, which activated no mission, still gets its
        // own total of 100 instead of 1000.
        still->GetResultFromStats();
        engine->runSeconds(2.7);
        EXPECT_EQ(total->text, inStill ? "1000" : "100");
    }
}

}  // namespace
}  // namespace longshot
