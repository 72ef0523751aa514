/*
 * Shows or hides five groups of hint objects according to which guide keys are stored, and sets
 * panels and buttons to match. Once TrainingDone exists, start() only hides the groups; before
 * that it calls CheckStatus(), which works everything out again from the preferences on each call.
 * GunBought() stores a key and calls it again.
 */
#include "frontend/trainer_main_menu.h"

#include "frontend/menu_manager.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {
void showAll(std::vector<Ref<SceneObject>>& group, bool on) {
    for (Ref<SceneObject>& o : group) need(o, "hint object").setActive(on);
}
}  // namespace

TrainerMainMenu* TrainerMainMenu::Instance() { return findInstance(GlobalRefrence); }

void TrainerMainMenu::start() {
    guarded([&] {
        if (!engine().prefs().hasKey(keys::TrainingDone)) {
            CheckStatus();
            return;
        }
        showAll(ObjectsToEnable_01, false);
        showAll(ObjectsToEnable_02, false);
        showAll(ObjectsToEnable_03, false);
        showAll(ObjectsToEnable_04, false);
        showAll(Generic_Missions_05, false);
    }, "start");
}

// Only the presence of a key matters, not its value. The blocks are independent and run in order,
// so several can apply in one call: with BuySniper and ShowGeneric both stored, EnablePanel(7) is
// followed by EnablePanel(2).
void TrainerMainMenu::CheckStatus() {
    guarded([&] {
        PrefsStore& p = engine().prefs();
        const bool firstTimeDone = p.hasKey(keys::FirstTimeDone);
        const bool secondTimeDone = p.hasKey(keys::SecondTimeDone);

        showAll(ObjectsToEnable_01, Show_01 && !firstTimeDone);

        // Applies between the first and second milestones: with FirstTimeDone stored and
        // SecondTimeDone missing the group shows, and GunBought() ends that state.
        if (Show_02 && firstTimeDone && !secondTimeDone) {
            showAll(ObjectsToEnable_02, true);
            // Needs at least seven entries in Guns, and clicks again on each call while this state
            // lasts.
            at(Guns, 6).click();
        } else {
            showAll(ObjectsToEnable_02, false);
        }

        if (p.hasKey(keys::PlayChallengeMode)) {
            showAll(ObjectsToEnable_03, true);
            need(MenuManager::Instance(), "menu").EnablePanel(1);
            need(MissionButton, "MissionButton").interactable = false;
            need(BgImage, "BgImage").color = DisbaleColor;
            // The last block sets this group again from ShowGeneric, so that key has the final
            // say.
            showAll(Generic_Missions_05, false);
        } else {
            showAll(ObjectsToEnable_03, false);
            need(MissionButton, "MissionButton").interactable = true;
            // Undoes the dimming of the challenge step; white leaves the image in its own colours.
            need(BgImage, "BgImage").color = Color{1, 1, 1, 1};
        }

        if (p.hasKey(keys::BuySniper)) {
            showAll(ObjectsToEnable_04, true);
            need(MenuManager::Instance(), "menu").EnablePanel(7);
            // All guns are locked first and the one at index 3 is then released; in the opposite
            // order it would end up locked as well. It is enabled before the click so that it is
            // interactable when clicked.
            for (Ref<UiButton>& g : Guns) need(g, "gun button").interactable = false;
            UiButton& sniper = at(Guns, 3);
            sniper.interactable = true;
            sniper.click();
            need(WeaponModels, "WeaponModels").setActive(true);
        } else {
            showAll(ObjectsToEnable_04, false);
        }

        if (p.hasKey(keys::ShowGeneric)) {
            MenuManager& menu = need(MenuManager::Instance(), "menu");
            menu.EnablePanel(2);
            menu.SetManualActivePanel(2);
            showAll(Generic_Missions_05, true);
        } else {
            showAll(Generic_Missions_05, false);
        }
    }, "CheckStatus");
}

void TrainerMainMenu::GunBought() {
    guarded([&] {
        // Stored before CheckStatus() runs, because that reads the key to hide the second group.
        engine().prefs().setInt(keys::SecondTimeDone, 1);
        CheckStatus();
    }, "GunBought");
}

LONGSHOT_REGISTER(TrainerMainMenu) {
    registerComponent<TrainerMainMenu, QX_Behaviour>("TrainerMainMenu")
        .annotate(qxClassHeader("Trainer Main Menu"))
        .field("ObjectsToEnable_01", &TrainerMainMenu::ObjectsToEnable_01).annotateField(qxToolbar("01 Mission"))
        .field("ObjectsToEnable_02", &TrainerMainMenu::ObjectsToEnable_02).annotateField(qxToolbar("02 Assault"))
        .field("ObjectsToEnable_03", &TrainerMainMenu::ObjectsToEnable_03).annotateField(qxToolbar("03 Challenge"))
        .field("MissionButton", &TrainerMainMenu::MissionButton)
        .field("BgImage", &TrainerMainMenu::BgImage)
        .field("DisbaleColor", &TrainerMainMenu::DisbaleColor)
        .field("ObjectsToEnable_04", &TrainerMainMenu::ObjectsToEnable_04).annotateField(qxToolbar("04 Sniper"))
        .field("Guns", &TrainerMainMenu::Guns)
        .field("WeaponModels", &TrainerMainMenu::WeaponModels)
        .field("Generic_Missions_05", &TrainerMainMenu::Generic_Missions_05).annotateField(qxToolbar("05 Generic Missions"))
        .field("Show_01", &TrainerMainMenu::Show_01)
        .field("Show_02", &TrainerMainMenu::Show_02)
        .op("CheckStatus", &TrainerMainMenu::CheckStatus)
        .op("GunBought", &TrainerMainMenu::GunBought);
}

}  // namespace longshot
