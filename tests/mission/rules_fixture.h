#pragma once
// A level built in code with the mission rules' pieces: the run manager (from LevelFixture), the
// player, a kill counter and the statistics on one object with their texts, and enemies whose
// death lists report to the counter, as the level scenes wire them.
#include <string>
#include <vector>

#include "mission/enemy_count_manager.h"
#include "mission/stats_controller.h"
#include "mission_fixture.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/runtime/scene.h"
#include "platform/shooter/fps_player.h"
#include "platform/ui/ui_text.h"
#include "services/analytics_manager.h"
#include "services/scenario_checks.h"

namespace longshot::testing {

struct RulesFixture : LevelFixture {
    FpsPlayer* player = nullptr;
    SceneObject* mission = nullptr;
    StatsController* stats = nullptr;
    EnemyCountManager* counter = nullptr;
    UiText* counterText = nullptr;
    UiText* display = nullptr;
    SceneObject* uiParent = nullptr;
    UiText* bonus = nullptr;
    UiText* headShots = nullptr;
    UiText* total = nullptr;
    UiText* xp = nullptr;
    SceneObject* continueButton = nullptr;
    std::vector<SceneObject*> enemies;
    int completions = 0;  // invocations of the counter's completion list

    Scene& scene() { return *engine->activeScene(); }

    UiText* text(const std::string& name, SceneObject* parent, std::string authored = "") {
        UiText* t = scene().createObject(name, parent)->addComponent<UiText>();
        t->text = std::move(authored);
        return t;
    }

    // A level of `mode` with `enemyCount` enemies on the kill list, 20 units in front of the
    // player unless `distances` says otherwise. The mission object is activated last, so its
    // components see their fields at creation as a scene file would give them.
    void buildMission(int mode, int enemyCount, std::vector<float> distances = {}) {
        prefs().setInt(keys::Mode, mode);
        buildLevel();
        scene().createObject("Analytics")->addComponent<AnalyticsManager>();
        player = scene().createObject("Player")->addComponent<FpsPlayer>();
        SceneObject* canvas = scene().createObject("Hud");
        counterText = text("Counter", canvas, "authored");
        uiParent = scene().createObject("ChallengeCounter", canvas);
        uiParent->setActive(false);
        display = text("Display", uiParent);
        bonus = text("Bonus", stats_panel(), "0");
        headShots = text("HeadShots", stats_panel(), "0");
        total = text("Total", stats_panel(), "0");
        xp = text("XP", stats_panel(), "0");
        continueButton = scene().createObject("Continue", stats_panel());
        continueButton->setActive(false);

        enemies.clear();
        for (int i = 0; i < enemyCount; ++i)
            enemies.push_back(makeEnemy(i < static_cast<int>(distances.size()) ? distances[static_cast<std::size_t>(i)] : 20));

        mission = scene().createObject("Mission");
        mission->setActive(false);
        stats = mission->addComponent<StatsController>();
        stats->Bonus = bonus;
        stats->HeadShots = headShots;
        stats->Total = total;
        stats->XP = xp;
        stats->Continue = continueButton;
        stats->UIParent = uiParent;
        stats->Display = display;
        counter = mission->addComponent<EnemyCountManager>();
        counter->DebugText = counterText;
        for (SceneObject* e : enemies) counter->AllEnemy.emplace_back(e);
        counter->CompleteAction.addListener([this] { ++completions; });
        mission->setActive(true);
        for (SceneObject* e : enemies)
            e->getComponent<EnemyHealth>()->onDeath.addListener([this] { counter->EnemyGotKillHandler(); });
    }

    SceneObject* stats_panel() { return gm->StatsPanel.get(); }

    // An enemy `distance` units in front of the player with a body and a head hit box.
    SceneObject* makeEnemy(float distance) {
        SceneObject* e = scene().createObject("Enemy" + std::to_string(enemies.size()));
        e->transform().setPosition({0, 0, distance});
        e->addComponent<EnemyHealth>()->hitPoints = 100;
        e->getComponent<EnemyHealth>()->headshotBulletTime = 0;
        scene().createObject("Body", e)->addComponent<EnemyHitBox>();
        EnemyHitBox* head = scene().createObject("Head", e)->addComponent<EnemyHitBox>();
        head->isHead = true;
        head->damageMultiplier = 2;
        return e;
    }

    EnemyHitBox& hitBox(int enemy, bool head) {
        return *enemies[static_cast<std::size_t>(enemy)]->child(head ? 1 : 0)->getComponent<EnemyHitBox>();
    }
    // A player's shot that kills, through the hit box.
    void kill(int enemy, bool head = false) { hitBox(enemy, head).Damage(1000); }

    int completionEvents(const std::string& name) { return analyticsEventCount(*engine, name); }
};

}  // namespace longshot::testing
