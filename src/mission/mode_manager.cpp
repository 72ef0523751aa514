/*
 * Turns the stored mode and level into active scene content in two steps. Creation picks the
 * mode's root and fills in the objective texts, while ChallengeHandler later activates the single
 * challenge or zombie container and the play interface. Both steps read the stored settings
 * afresh, so mode and index must not change between them. The results request ends the path by
 * handing over to the scene's StatsController.
 */
#include "mission/mode_manager.h"

#include "mission/stats_controller.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"

namespace longshot {

namespace {
StatsController* sceneStats(Engine& e) { return e.findFirst<StatsController>(); }
}  // namespace

void ModeManager::awake() {
    guarded([&] {
        const PrefsStore& p = engine().prefs();
        // The tutorial test comes before the mode is read: until the key exists, no mode root,
        // counter or objective is touched, whatever mode is stored. Only the key's presence
        // counts, not its value.
        if (!p.hasKey(keys::TutorialDone)) {
            need(UI_1, "UI_1").ActivateGroup();
            need(UI_2, "UI_2").ActivateGroup();
            need(MovePlayer, "MovePlayer").setActive(true);
            return;
        }
        const int mode = p.getInt(keys::Mode, 0);
        if (mode == keys::StoryMode) {
            need(LevelMode, "LevelMode").setActive(true);
            need(EnemyCounter, "EnemyCounter").setActive(true);
        } else if (mode == keys::ChallengeMode) {
            need(Challenge, "Challenge").setActive(true);
            // The challenge index selects both text and content: with 3 stored, Objectives[3]
            // fills the briefing and in-game lines here, and ChallengeHandler later activates
            // Challenges[3]. The two lists must keep the same order.
            const std::string& objective = at(Objectives, p.getInt(keys::CurrentChallenge, 0));
            need(Objective, "Objective").text = objective;
            need(ObjectiveInGame, "ObjectiveInGame").text = objective;
            need(ObjectivePanel, "ObjectivePanel").setActive(true);
            need(EnemyCounter, "EnemyCounter").setActive(false);
        } else {
            // Every mode value other than story and challenge lands here. The zombie index then
            // runs through three parallel lists: 2 picks ObjectivesZombie[2] and Icons[2] now, and
            // Container[2] when the run begins.
            need(EnemyCounter, "EnemyCounter").setActive(false);
            need(Survival, "Survival").setActive(true);
            const int z = p.getInt(keys::CurrentZombieLevel, 0);
            const std::string& objective = at(ObjectivesZombie, z);
            need(Objective, "Objective").text = objective;
            need(ObjectiveInGame, "ObjectiveInGame").text = objective;
            need(ObjectivePanel, "ObjectivePanel").setActive(true);
            need(IconDisplay, "IconDisplay").sprite = at(Icons, z);
        }
    }, "creation");
}

void ModeManager::start() {
    guarded([&] {
        // Stats stays as the scene set it while the tutorial is pending.
        if (engine().prefs().hasKey(keys::TutorialDone)) Stats = sceneStats(engine());
    }, "start");
}

// Meant for challenge and zombie runs: the test separates challenge from everything else, so a
// call in story mode would activate a zombie container.
void ModeManager::ChallengeHandler() {
    guarded([&] {
        const PrefsStore& p = engine().prefs();
        if (p.getInt(keys::Mode, 0) == keys::ChallengeMode)
            at(Challenges, p.getInt(keys::CurrentChallenge, 0)).setActive(true);
        else
            at(Container, p.getInt(keys::CurrentZombieLevel, 0)).setActive(true);
        need(UICanvas, "UICanvas").ActivateGroup();
        need(FPSUI, "FPSUI").ActivateGroup();
        need(ChallengeHelperUI, "ChallengeHelperUI").setActive(true);
        // Looked up again after the content is activated, so Stats refers to the controller the
        // scene holds now rather than the one found at start.
        Stats = sceneStats(engine());
    }, "ChallengeHandler");
}

// Does its own lookup first, so it depends on neither start nor ChallengeHandler having filled
// Stats.
void ModeManager::GetResultFromStats() {
    guarded([&] {
        Stats = sceneStats(engine());
        need(Stats, "StatsController").ShowResults();
    }, "GetResultFromStats");
}

LONGSHOT_REGISTER(ModeManager) {
    registerComponent<ModeManager, QX_Behaviour>("ModeManager")
        .annotate(qxClassHeader("Mode Manager"))
        .field("LevelMode", &ModeManager::LevelMode)
        .field("Challenge", &ModeManager::Challenge)
        .field("Survival", &ModeManager::Survival)
        .field("EnemyCounter", &ModeManager::EnemyCounter)
        .field("UICanvas", &ModeManager::UICanvas)
        .field("FPSUI", &ModeManager::FPSUI)
        .field("ChallengeHelperUI", &ModeManager::ChallengeHelperUI)
        .field("Challenges", &ModeManager::Challenges)
        .field("Objectives", &ModeManager::Objectives)
        .field("Objective", &ModeManager::Objective)
        .field("ObjectiveInGame", &ModeManager::ObjectiveInGame)
        .field("ObjectivePanel", &ModeManager::ObjectivePanel)
        .field("IconDisplay", &ModeManager::IconDisplay)
        .field("Icons", &ModeManager::Icons)
        .field("Container", &ModeManager::Container)
        .field("ObjectivesZombie", &ModeManager::ObjectivesZombie)
        .field("Stats", &ModeManager::Stats)
        .field("UI_1", &ModeManager::UI_1)
        .field("UI_2", &ModeManager::UI_2)
        .field("MovePlayer", &ModeManager::MovePlayer)
        .op("ChallengeHandler", &ModeManager::ChallengeHandler)
        .op("GetResultFromStats", &ModeManager::GetResultFromStats);
}

}  // namespace longshot
