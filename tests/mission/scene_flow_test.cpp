/*
 * Checks how the game moves between scenes and what a scene sets up at its start, on an engine
 * with empty content, so the tests build scenes and objects by hand. Stored values are written
 * first, the object is activated or time is run, and the active scene or the objects' active flags
 * are compared. An object with a LevelManager stays inactive until its lists are filled, because
 * the manager chooses its content on activation.
 */
#include <gtest/gtest.h>

#include "frontend/always_active.h"
#include "mission/level_manager.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "mission/splash_loading.h"
#include "mission_fixture.h"

namespace longshot {
namespace {

struct SceneFlow : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = testing::emptyContentDir();
        engine = std::make_unique<Engine>(std::move(o));
    }
};

TEST_F(SceneFlow, SplashBootsIntoTheMenuEvenWithATimeScaleOfZeroLeftOver) {
    engine->clock().timeScale = 0;
    Scene* s = engine->newScene("Splash", scenes::Splash);
    s->createObject("Splash")->addComponent<splashLoading>();
    // 3.9 s here and 0.2 s below bracket the switch: the menu must come after 3.9 and by 4.1
    // seconds. The time scale must already be back at 1 by the first check.
    engine->runSeconds(3.9);
    EXPECT_EQ(engine->activeScene()->buildIndex(), scenes::Splash);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    engine->runSeconds(0.2);
    EXPECT_EQ(engine->activeScene()->buildIndex(), scenes::Menu);
}

TEST_F(SceneFlow, OnlyTheFirstPersistentHolderSurvives) {
    Scene* first = engine->newScene("Menu", scenes::Menu);
    SceneObject* o = first->createObject("AlwaysActive");
    AlwaysActive* kept = o->addComponent<AlwaysActive>();
    // Marks the first holder, so the checks below can tell it from the second scene's holder,
    // which does not get the flag set.
    kept->Fix = true;
    engine->loadScene(scenes::Menu);
    Scene* again = engine->newScene("Menu", scenes::Menu);
    again->createObject("AlwaysActive")->addComponent<AlwaysActive>();
    engine->runFrames(2);
    EXPECT_EQ(AlwaysActive::Instance(), kept);
    EXPECT_TRUE(AlwaysActive::Instance()->Fix);
    EXPECT_EQ(engine->findAll<AlwaysActive>(true).size(), 1u);
}

TEST_F(SceneFlow, InstanceFindsAHolderThatWasNeverCreatedFirst) {
    Scene* s = engine->newScene("Level", scenes::MissionA);
    SceneObject* o = s->createObject("Holder");
    o->setActive(false);
    o->addComponent<AlwaysActive>();
    o->setActive(true);
    EXPECT_TRUE(o->persistent);
    EXPECT_EQ(AlwaysActive::Instance(), o->getComponent<AlwaysActive>());
}

struct ContentCase {
    int level;
    int scene;
    std::vector<int> shown;  // Levels entries
    // The second cut scene starts inactive, so true means it was switched on; the first starts
    // active, so true may mean it was left alone.
    bool cut2And6, cut9;
};

TEST_F(SceneFlow, LevelManagerSwitchesOnTheStoredStoryLevelsContent) {
    const ContentCase cases[] = {
        {2, scenes::MissionB, {0}, true, false},
        {6, scenes::MissionB, {1}, true, false},
        {9, scenes::MissionB, {2}, false, true},   // the authored cut scene of 2 and 6 is hidden
        {3, scenes::MissionC, {0}, true, false},
        {4, scenes::MissionC, {1}, true, false},
        {10, scenes::MissionC, {5}, true, false},
        {4, scenes::MissionB, {}, true, false},    // not this level's scene: nothing changes
        {1, scenes::MissionB, {}, true, false},    // level 1 has no switchable content
        {0, scenes::MissionC, {}, true, false},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " scene " << c.scene);
        // The level must be stored before the root is activated below, as the choice is made then.
        engine->prefs().setInt(keys::CurrentLevel, c.level);
        Scene* s = engine->newScene("Story", c.scene);
        SceneObject* root = s->createObject("LevelContent");
        root->setActive(false);
        auto* lm = root->addComponent<LevelManager>();
        for (int i = 0; i < 6; ++i) {
            SceneObject* l = s->createObject("Level" + std::to_string(i), root);
            l->setActive(false);
            lm->Levels.emplace_back(l);
        }
        SceneObject* cut = s->createObject("Cut2And6", root);  // authored active
        SceneObject* cut9 = s->createObject("Cut9", root);
        cut9->setActive(false);
        lm->cutSceneLevel2And6 = cut;
        lm->cutSceneLevel9 = cut9;
        root->setActive(true);  // creation
        for (int i = 0; i < 6; ++i) {
            // An empty list expects all six entries off; {5} expects the last one alone.
            const bool want = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            EXPECT_EQ(lm->Levels[static_cast<std::size_t>(i)]->activeSelf(), want) << i;
        }
        EXPECT_EQ(cut->activeSelf(), c.cut2And6);
        EXPECT_EQ(cut9->activeSelf(), c.cut9);
    }
}

TEST_F(SceneFlow, AMissingContentEntryKeepsWhatWasSwitchedOn) {
    engine->prefs().setInt(keys::CurrentLevel, 6);
    Scene* s = engine->newScene("Story", scenes::MissionB);
    SceneObject* root = s->createObject("LevelContent");
    root->setActive(false);
    auto* lm = root->addComponent<LevelManager>();
    SceneObject* cut = s->createObject("Cut", root);
    cut->setActive(false);
    lm->cutSceneLevel2And6 = cut;
    // Level 6 in this scene uses entry 1, as in the table above, but this list ends at entry 0.
    // The cut scene starts inactive, so finding it active proves that it was switched on in spite
    // of the missing entry.
    lm->Levels.emplace_back(s->createObject("OnlyOne", root));
    root->setActive(true);
    EXPECT_TRUE(cut->activeSelf());
}

}  // namespace
}  // namespace longshot
