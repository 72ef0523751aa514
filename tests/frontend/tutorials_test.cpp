/*
 * Runs two tutorial components over the same objects in a small scene built from text.
 * NewTutorialUpdate begins on its own when the scene loads, while TutorialManager is disabled
 * there and is driven by direct calls. Both use CurrentIndex to step through matching lists of
 * objects, arrows and messages, and both record their progress in the preferences. A test that
 * wants the tutorial already finished has to store the key before loading the scene.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/new_tutorial_update.h"
#include "frontend/tutorial_manager.h"
#include "platform/animation/animator.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/target_indicator.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

// Two steps, the first highlighted object pulsing; the overlay comes first in the file, as in
// the menu scene. `Done` counts the calls of the already-done event list.
constexpr const char* kOverlay = R"({"objects": [
  {"name": "Director", "components": [
    {"type": "NewTutorialUpdate", "Objects": ["/UI/A", "/UI/B"], "Arrows": ["/UI/ArrowA", "/UI/ArrowB"],
     "TutorialPanel": "/UI/Panel", "Msgs": ["first", "second"], "DisplayText": "/UI/Panel/Text",
     "Tick": "/UI/Panel/Tick", "Complete": "/UI/Complete",
     "TutorialDone": [{"target": "/UI/Done", "op": "SetActive", "arg": true}]},
    {"type": "TutorialManager", "Objects": ["/UI/A", "/UI/B"], "Arrows": ["/UI/ArrowA", "/UI/ArrowB"],
     "TutorialPanel": "/UI/Panel2", "Msgs": ["first", "second"], "DisplayText": "/UI/Panel2/Text",
     "NextButton": "/UI/Next", "WayPointOne": "/UI/WayPoint", "Viewer": "/Viewer", "enabled": false}]},
  {"name": "Viewer", "components": [{"type": "TargetIndicatorViewer", "enabled": false}]},
  {"name": "UI", "children": [
    {"name": "A", "scale": [1.3, 1.3, 1], "components": [{"type": "Animator", "enabled": false}]},
    {"name": "B"},
    {"name": "ArrowA"}, {"name": "ArrowB"},
    {"name": "Panel", "active": false, "children": [
      {"name": "Text", "components": [{"type": "UiText"}]},
      {"name": "Tick", "components": [{"type": "UiImage"}], "children": [{"name": "Fill", "components": [{"type": "UiImage", "fillAmount": 0}]}]}]},
    {"name": "Panel2", "active": false, "children": [{"name": "Text", "components": [{"type": "UiText"}]}]},
    {"name": "Next"}, {"name": "WayPoint", "active": false},
    {"name": "Complete", "active": false}, {"name": "Done", "active": false}]}
]})";

// SetUp builds the engine but leaves the scene to load(), which gives a test room to store
// preferences first.
struct Tutorials : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
    }
    void load() { ASSERT_NE(engine->loadSceneText(kOverlay, "tutorial.scene.json"), nullptr); }
    SceneObject& at(const char* path) { return *engine->findObject(path); }
    bool on(const char* path) { return at(path).activeSelf(); }
    NewTutorialUpdate& overlay() { return *at("/Director").getComponent<NewTutorialUpdate>(); }
    TutorialManager& manager() { return *at("/Director").getComponent<TutorialManager>(); }
    PrefsStore& prefs() { return engine->prefs(); }
};

TEST_F(Tutorials, TheOverlayWalksItsStepsAndRecordsBothKeys) {
    load();
    EXPECT_TRUE(on("/UI/Panel"));
    EXPECT_TRUE(on("/UI/A"));
    EXPECT_FALSE(on("/UI/B"));
    EXPECT_TRUE(on("/UI/ArrowA"));
    EXPECT_FALSE(on("/UI/ArrowB"));
    // The scene has this animator disabled, so it was the overlay that started the pulse.
    EXPECT_TRUE(at("/UI/A").getComponent<Animator>()->enabled());
    EXPECT_EQ(at("/UI/Panel/Text").getComponent<UiText>()->text, "first");

    overlay().ActionComplete();
    // The two runs bracket the four seconds: at 3.9 s the step must still be 0, and at 4.1 s it
    // must be 1.
    engine->runSeconds(3.9);
    EXPECT_EQ(overlay().CurrentIndex, 0);  // the fill takes 4 s
    engine->runSeconds(0.2);
    EXPECT_EQ(overlay().CurrentIndex, 1);
    // Leaving a step clears its traces: the pulse stops, the scale goes from 1.3 back to 1, the
    // fill empties and the tick turns transparent, ready for the next step.
    EXPECT_FALSE(at("/UI/A").getComponent<Animator>()->enabled());
    EXPECT_EQ(at("/UI/A").transform().localScale(), Vec3(1, 1, 1));
    EXPECT_EQ(at("/UI/Panel/Tick/Fill").getComponent<UiImage>()->fillAmount, 0.0f);
    EXPECT_EQ(at("/UI/Panel/Tick").getComponent<UiImage>()->color, (Color{0, 0, 0, 0}));
    EXPECT_TRUE(on("/UI/ArrowB"));
    EXPECT_FALSE(on("/UI/ArrowA"));
    // One step is still open, so nothing may be recorded yet; a key written here would make the
    // next load treat the tutorial as finished.
    EXPECT_FALSE(prefs().hasKey(keys::Tutorial));

    overlay().PanelIncrement();  // past the last arrow: the tutorial ends
    EXPECT_TRUE(on("/UI/Complete"));
    EXPECT_FALSE(on("/UI/Panel"));
    // Both objects end up visible, although B was hidden during the first step.
    EXPECT_TRUE(on("/UI/A") && on("/UI/B"));
    EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done);
    EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done);
}

TEST_F(Tutorials, AnOverlayAlreadyDoneSettlesItsObjectsAndRunsItsList) {
    // Must come before load(), because the overlay decides at load whether to run.
    prefs().setString(keys::Tutorial, keys::Done);
    load();
    EXPECT_FALSE(on("/UI/Panel"));
    // This object starts inactive, so its being active shows that the event list ran.
    EXPECT_TRUE(on("/UI/Done"));
    EXPECT_EQ(at("/UI/A").transform().localScale(), Vec3(1, 1, 1));
    EXPECT_TRUE(on("/UI/A") && on("/UI/B"));  // visibility as the scene has it
    EXPECT_FALSE(at("/UI/A").getComponent<Animator>()->enabled());
}

TEST_F(Tutorials, SkipCompletesAndGoesBackToTheSplash) {
    load();
    overlay().Skip();
    EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done);
    // The key is checked straight after Skip, but the scene only after a frame has run, so the
    // test does not ask for the change to happen inside the call.
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene()->buildIndex(), scenes::Splash);
}

TEST_F(Tutorials, TheSceneDrivenManagerLeavesTutorialDoneToTheMenu) {
    load();
    TutorialManager& m = manager();
    // Called by hand because the component is disabled in the scene.
    m.Init();
    EXPECT_TRUE(on("/UI/Panel2"));
    m.CloseMap();
    EXPECT_TRUE(on("/UI/WayPoint"));
    EXPECT_FLOAT_EQ(at("/Viewer").getComponent<TargetIndicatorViewer>()->MinScaleSize, 1.0f);
    m.PanelIncrement();
    EXPECT_EQ(m.CurrentIndex, 1);
    EXPECT_EQ(at("/UI/Panel2/Text").getComponent<UiText>()->text, "second");
    m.CompleteTraining();
    EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done);
    // The stored value is 0, so the default is -1; with a default of 0 a missing key would pass
    // unnoticed.
    EXPECT_EQ(prefs().getInt(keys::CurrentlyUnlocked, -1), 0);
    EXPECT_FALSE(prefs().hasKey(keys::TutorialDone));

    // The first CloseMap left the way point active. Hiding it here is what makes a second
    // activation visible.
    at("/UI/WayPoint").setActive(false);
    m.CloseMap();  // once "Tutorial" exists the map hook does nothing
    EXPECT_FALSE(on("/UI/WayPoint"));
}

TEST_F(Tutorials, TheManagerHidesItsButtonsAtTheMapSteps) {
    load();
    TutorialManager& m = manager();
    // Every entry repeats the second object or arrow, so an index up to 10 is valid without adding
    // objects to the scene. Objects, arrows and messages are kept at the same length of 11.
    const std::vector<Ref<SceneObject>> objs(11, m.Objects[1]), arrows(11, m.Arrows[1]);
    m.Objects = objs;
    m.Arrows = arrows;
    m.Msgs.assign(11, "step");
    // Starts close to the end of the lists, whose last index is 10, instead of walking through the
    // earlier steps.
    m.CurrentIndex = 9;
    // Init is not called in this test, so the panel has to be shown by hand; otherwise its
    // disappearance at the end would prove nothing.
    at("/UI/Panel2").setActive(true);
    m.NextAction();
    EXPECT_FALSE(on("/UI/Next"));
    EXPECT_TRUE(on("/UI/Panel2"));
    m.PanelIncrement();
    EXPECT_FALSE(on("/UI/Panel2"));
}

}  // namespace
}  // namespace longshot
