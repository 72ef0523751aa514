/*
 * Walks the player through the tutorial as one position, CurrentIndex, into three parallel lists:
 * Objects, Arrows and Msgs. Init draws the current step while the Tutorial key is missing;
 * PanelIncrement calms the object just shown, moves on and draws the next through NextAction.
 * CompleteTraining writes that key, after which Init merely settles the objects and CloseMap does
 * nothing.
 */
#include "frontend/tutorial_manager.h"

#include "frontend/tutorial_steps.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/target_indicator.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"

namespace longshot {

namespace {
// The step whose action is the map: the next button gives way, then the panel.
constexpr int kHideNextButtonStep = 9;
constexpr int kHidePanelStep = 10;
}  // namespace

void TutorialManager::Init() {
    guarded([&] {
        if (!engine().prefs().hasKey(keys::Tutorial)) {
            // Hiding comes first because NextAction switches on one object, which a later hideAll
            // would switch off again.
            TutorialSteps::hideAll(Objects);
            // Starts from whatever CurrentIndex holds; Init does not reset it.
            NextAction();
            need(TutorialPanel, "TutorialPanel").setActive(true);
            return;
        }
        TutorialSteps::settleAll(Objects);
    }, "Init");
}

void TutorialManager::NextAction() {
    guarded([&] {
        TutorialSteps::show(CurrentIndex, Objects, Arrows, Msgs, need(DisplayText, "DisplayText"));
        // The step is drawn before these two tests, so steps 9 and 10 still set their message,
        // object and arrow.
        if (CurrentIndex == kHideNextButtonStep) need(NextButton, "NextButton").setActive(false);
        if (CurrentIndex == kHidePanelStep) need(TutorialPanel, "TutorialPanel").setActive(false);
    }, "NextAction");
}

void TutorialManager::PanelIncrement() {
    guarded([&] {
        // Must run before the increment, since it needs the old index: at 3, object 3 is settled,
        // then step 4 is drawn. Object 3 stays active, merely no longer pulsing.
        TutorialSteps::settle(at(Objects, CurrentIndex));
        ++CurrentIndex;
        NextAction();
    }, "PanelIncrement");
}

void TutorialManager::CompleteTraining() {
    guarded([&] {
        // "TutorialDone" stays as it is: the level's tutorial controls keep showing until the
        // menu writes it.
        engine().prefs().setString(keys::Tutorial, keys::Done);
        engine().prefs().setInt(keys::CurrentlyUnlocked, 0);
    }, "CompleteTraining");
}

void TutorialManager::CloseMap() {
    guarded([&] {
        // With the key written, closing the map leaves the waypoint, panel and viewer alone.
        if (engine().prefs().hasKey(keys::Tutorial)) return;
        need(WayPointOne, "WayPointOne").setActive(true);
        need(TutorialPanel, "TutorialPanel").setActive(true);
        need(Viewer, "Viewer").MinScaleSize = 1;
    }, "CloseMap");
}

LONGSHOT_REGISTER(TutorialManager) {
    registerComponent<TutorialManager, QX_Behaviour>("TutorialManager")
        .annotate(qxClassHeader("Tutorial Manager"))
        .field("Objects", &TutorialManager::Objects)
        .field("Arrows", &TutorialManager::Arrows)
        .field("TutorialPanel", &TutorialManager::TutorialPanel)
        .field("Msgs", &TutorialManager::Msgs)
        .field("DisplayText", &TutorialManager::DisplayText)
        .field("CurrentIndex", &TutorialManager::CurrentIndex)
        .field("NextButton", &TutorialManager::NextButton)
        .field("WayPointOne", &TutorialManager::WayPointOne)
        .field("Viewer", &TutorialManager::Viewer)
        .op("Init", &TutorialManager::Init)
        .op("NextAction", &TutorialManager::NextAction)
        .op("PanelIncrement", &TutorialManager::PanelIncrement)
        .op("CompleteTraining", &TutorialManager::CompleteTraining)
        .op("CloseMap", &TutorialManager::CloseMap);
}

}  // namespace longshot
