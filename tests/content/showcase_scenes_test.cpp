// The showcase scenes as a player would watch them: the cast fights, walks and falls, and every
// showcase loads without errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"

using namespace longshot;

namespace {

const std::string kContent = std::string(LONGSHOT_SOURCE_DIR) + "/content";

// Gives the caller a new engine with the named showcase already loaded. The scene text is read
// here and passed on together with its path relative to the content folder. A file that cannot be
// opened yields empty text rather than an error at this point.
std::unique_ptr<Engine> showcase(const std::string& name) {
    EngineOptions o;
    o.contentDir = kContent;
    auto e = std::make_unique<Engine>(std::move(o));
    const std::string file = "scenes/showcase_" + name + ".scene.json";
    std::ifstream in(kContent + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    e->loadSceneText(text.str(), file);
    return e;
}

// A character that is not in the scene comes back as "(missing)", which matches no expected state,
// so the comparison fails with a readable value. A Model object that does exist must carry an
// Animator, because that pointer is used unchecked.
std::string stateOf(Engine& e, const std::string& character) {
    SceneObject* m = e.findObject("/" + character + "/Model");
    return m ? m->getComponent<Animator>()->currentStateName() : "(missing)";
}

}  // namespace

TEST(ShowcaseScenes, TheCastAimsFiresWalksHoldsUpItsHandsAndFalls) {
    auto e = showcase("characters");
    // All the states below are sampled at this one moment, so a change to the scene's timing can
    // move a character out of its expected state.
    e->runSeconds(3.6);
    for (const char* soldier : {"Rifleman", "Sniper", "Heavy", "Officer"}) {
        const std::string s = stateOf(*e, soldier);
        EXPECT_TRUE(s == "aim" || s == "fire") << soldier << " " << s;
    }
    EXPECT_EQ(stateOf(*e, "Walker"), "walk");
    EXPECT_EQ(stateOf(*e, "Runner"), "walk");
    EXPECT_EQ(stateOf(*e, "Civilian"), "handsUp");
    const std::string fall = stateOf(*e, "Falling");
    EXPECT_TRUE(fall == "death" || fall == "death2") << fall;
    EXPECT_LT(e->findObject("/Falling/Head")->transform().position().y, 1.2f);

    // A shot that does not kill makes the heavy flinch, then he fights on.
    e->findObject("/Heavy/Body")->getComponent<EnemyHitBox>()->Damage(10);
    // The flinch is short: it must have begun after three frames and be over 1.5 seconds later.
    e->runFrames(3);
    EXPECT_EQ(stateOf(*e, "Heavy"), "hit");
    e->runSeconds(1.5);
    const std::string after = stateOf(*e, "Heavy");
    EXPECT_TRUE(after == "aim" || after == "fire") << after;
}

TEST(ShowcaseScenes, EveryShowcaseLoadsAndRuns) {
    for (const char* name : {"characters", "closeup", "props", "hud"}) {
        SCOPED_TRACE(name);
        auto e = showcase(name);
        e->runFrames(10);
        EXPECT_TRUE(e->findObject("/Camera"));
    }
}
