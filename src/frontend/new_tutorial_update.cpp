/*
 * Runs the tutorial as a chain of steps counted by CurrentIndex. awake() calls Init(), which
 * either shows the current step or, when the tutorial is already recorded, settles the objects and
 * runs the TutorialDone events. ActionComplete() animates the tick, and the end of that animation
 * calls PanelIncrement(), which moves on to NextAction() or, after the last step, to
 * CompleteTraining(). That stores the key Init() looks for.
 */
#include "frontend/new_tutorial_update.h"

#include "frontend/tutorial_steps.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/scene_table.h"

namespace longshot {

namespace {
UiImage& tickImage(const Ref<SceneObject>& tick) {
    return need(need(tick, "Tick").getComponent<UiImage>(), "Tick image");
}
UiImage& tickFill(const Ref<SceneObject>& tick) {
    SceneObject& fill = need(need(tick, "Tick").child(0), "Tick's first child");
    return need(fill.getComponent<UiImage>(), "Tick fill image");
}
}  // namespace

void NewTutorialUpdate::Init() {
    guarded([&] {
        // Only the presence of the key counts; its value is not read.
        if (!engine().prefs().hasKey(keys::Tutorial)) {
            TutorialSteps::hideAll(Objects);
            need(TutorialPanel, "TutorialPanel").setActive(true);
            // Begins at CurrentIndex, which is 0 unless the registered field was given another
            // value.
            NextAction();
            return;
        }
        TutorialSteps::settleAll(Objects);
        need(TutorialPanel, "TutorialPanel").setActive(false);
        TutorialDone.invoke();
    }, "Init");
}

void NewTutorialUpdate::NextAction() {
    guarded([&] { TutorialSteps::show(CurrentIndex, Objects, Arrows, Msgs, need(DisplayText, "DisplayText")); },
            "NextAction");
}

void NewTutorialUpdate::ActionComplete() {
    guarded([&] {
        Tweens& tweens = Tweens::of(engine());
        tweens.colorTo(tickImage(Tick), Color{0, 1, 0, 1}, 3.0f);
        // The step advances on the fill and not on the colour, because the fill is the longer of
        // the two (4 against 3), so both have run their time by then.
        tweens.fillTo(tickFill(Tick), 1.0f, 4.0f).onComplete([this] { PanelIncrement(); });
    }, "ActionComplete");
}

void NewTutorialUpdate::PanelIncrement() {
    guarded([&] {
        // The tick goes back to transparent and empty so that the next step's animation starts
        // from nothing.
        tickImage(Tick).color = Color{0, 0, 0, 0};
        tickFill(Tick).fillAmount = 0;
        // Must come before the increment, while CurrentIndex still names the step just finished.
        TutorialSteps::settle(at(Objects, CurrentIndex));
        ++CurrentIndex;
        // With five arrows the steps are 0 to 4, and reaching 5 ends the tutorial.
        if (CurrentIndex < static_cast<int>(Arrows.size())) NextAction();
        else CompleteTraining();
    }, "PanelIncrement");
}

void NewTutorialUpdate::CompleteTraining() {
    guarded([&] {
        need(Complete, "Complete").setActive(true);
        need(TutorialPanel, "TutorialPanel").setActive(false);
        // Skip() can lead here in the middle of the tutorial, so objects whose step was never
        // shown are turned on too.
        for (Ref<SceneObject>& o : Objects) need(o, "tutorial object").setActive(true);
        TutorialSteps::settleAll(Objects);
        engine().prefs().setString(keys::Tutorial, keys::Done);
        // This is a stored key, distinct from the TutorialDone event list, which only Init() runs.
        engine().prefs().setString(keys::TutorialDone, keys::Done);
    }, "CompleteTraining");
}

void NewTutorialUpdate::Skip() {
    guarded([&] {
        // Completion is recorded before the scene changes, so a skipped tutorial counts as done at
        // the next Init().
        CompleteTraining();
        engine().loadScene(scenes::Splash);
    }, "Skip");
}

LONGSHOT_REGISTER(NewTutorialUpdate) {
    registerComponent<NewTutorialUpdate, QX_Behaviour>("NewTutorialUpdate")
        .annotate(qxClassHeader("Tutorial"))
        .field("Objects", &NewTutorialUpdate::Objects)
        .field("Arrows", &NewTutorialUpdate::Arrows)
        .field("TutorialPanel", &NewTutorialUpdate::TutorialPanel)
        .field("Msgs", &NewTutorialUpdate::Msgs)
        .field("DisplayText", &NewTutorialUpdate::DisplayText)
        .field("CurrentIndex", &NewTutorialUpdate::CurrentIndex)
        .field("Tick", &NewTutorialUpdate::Tick)
        .field("Complete", &NewTutorialUpdate::Complete)
        .field("TutorialDone", &NewTutorialUpdate::TutorialDone)
        .op("Init", &NewTutorialUpdate::Init)
        .op("NextAction", &NewTutorialUpdate::NextAction)
        .op("PanelIncrement", &NewTutorialUpdate::PanelIncrement)
        .op("ActionComplete", &NewTutorialUpdate::ActionComplete)
        .op("CompleteTraining", &NewTutorialUpdate::CompleteTraining)
        .op("Skip", &NewTutorialUpdate::Skip);
}

}  // namespace longshot
