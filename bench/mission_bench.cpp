// Frame cost of the mission rules: a fight with 50 enemies on the kill list, the player taking
// hits (the player-hit rule and the health challenge's counter run on each), headshots reaching
// the statistics, beside the same fight without the mission's counter, statistics and rules.
// Arg 1: with the rules; arg 0: without. The game's own store (SQLite, in a scratch directory)
// holds the keys the rules read, as it does in the game.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "mission/enemy_count_manager.h"
#include "mission/mission_rules.h"
#include "mission/stats_controller.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"
#include "platform/shooter/fps_player.h"
#include "shared/progress_keys.h"

using namespace longshot;

namespace {

constexpr int kEnemies = 50;

std::filesystem::path content() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "content"; }

// A fresh SQLite store in the temporary directory, as the game keeps its keys.
std::unique_ptr<PrefsStore> scratchStore() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "longshot-mission-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return openSqlitePrefsStore(dir / "prefs.sqlite3");
}

std::string missionScene(bool rules) {
    std::string s = R"({"scene": "Bench", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxVolume", "size": [200, 1, 200]}, {"type": "NavSurface", "size": [200, 1, 200]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.05, 0]},
        {"name": "GameManager", "components": [{"type": "GamePlayManager"}]},
        {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
            {"name": "Counter", "components": [{"type": "UiRect"}, {"type": "UiText"}]},
            {"name": "Display", "components": [{"type": "UiRect"}, {"type": "UiText"}]}]})";
    std::string list;
    const char* kinds[] = {"rifleman", "sniper", "zombie_walker"};
    for (int i = 0; i < kEnemies; ++i) {
        float angle = 360.0f * static_cast<float>(i) / kEnemies;
        float r = 12.0f + static_cast<float>(i % 4) * 6.0f;
        float x = r * std::sin(angle * kDeg2Rad), z = r * std::cos(angle * kDeg2Rad);
        const std::string name = "E" + std::to_string(i);
        s += R"(, {"prefab": "prefabs/)" + std::string(kinds[i % 3]) + R"(.prefab.json", "name": ")" + name +
             R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) + R"(], "rotation": [0, )" +
             std::to_string(angle + 180.0f) + ", 0]";
        if (rules)
            s += R"(, "overrides": [{"object": "/", "component": "EnemyHealth", "fields": {"onDeath": [
                {"target": "/Mission", "component": "EnemyCountManager", "op": "EnemyGotKillHandler"}]}}])";
        s += "}";
        list += (i ? ", \"/" : "\"/") + name + "\"";
    }
    if (rules)
        s += R"(, {"name": "Mission", "components": [
            {"type": "StatsController", "UIParent": "/Hud", "Display": "/Hud/Display"},
            {"type": "EnemyCountManager", "DebugText": "/Hud/Counter", "AllEnemy": [)" + list + "]}]}";
    return s + "]}";
}

void BM_MissionFrame(benchmark::State& state) {
    const bool rules = state.range(0) != 0;
    log::setStderrLevel(log::Level::Error);
    const PlayerHitHooks playerHooks = FpsPlayer::hooks();
    const EnemyHooks enemyHooks = EnemyHealth::hooks();
    if (!rules) {
        FpsPlayer::hooks() = {};
        EnemyHealth::hooks() = {};
    }
    EngineOptions o;
    o.contentDir = content();
    o.prefs = scratchStore();
    Engine engine(std::move(o));
    // Challenge 7 shows the health lost on every hit the player takes.
    engine.prefs().setInt(keys::Mode, keys::ChallengeMode);
    engine.prefs().setInt(keys::CurrentChallenge, 7);
    engine.loadSceneText(missionScene(rules));
    FpsPlayer* player = engine.findFirst<FpsPlayer>();
    player->hitPoints = 1e9f;  // the fight must not end while it is measured
    for (EnemyBrain* b : EnemyRoster::of(engine).brains()) b->Alert();
    engine.runSeconds(2.0);

    // Killed enemies' bodies are taken away a few seconds later: the boxes are held weakly.
    std::vector<Ref<EnemyHitBox>> heads;
    for (EnemyHitBox* box : engine.findAll<EnemyHitBox>())
        if (box->isHead) heads.emplace_back(box);
    std::size_t next = 0;
    long frames = 0;
    for (auto _ : state) {
        engine.frame();
        // A head hit every 10 frames, and a kill every 100 until the list is empty.
        if (++frames % 10 == 0 && !heads.empty()) {
            if (EnemyHitBox* box = heads[next++ % heads.size()].get()) box->Damage(frames % 100 == 0 ? 100000.0f : 0.01f);
        }
    }
    if (rules) {
        StatsController* stats = engine.findFirst<StatsController>();
        state.counters["kills"] = stats ? stats->TotalKills : 0;
        state.counters["headshots"] = stats ? stats->TotalHeadShots : 0;
    }
    state.counters["healthLost"] = player->TotalHealthLost;
    FpsPlayer::hooks() = playerHooks;
    EnemyHealth::hooks() = enemyHooks;
}
// The same number of frames for both, so both fights go through the same kills.
BENCHMARK(BM_MissionFrame)->Arg(0)->Arg(1)->Iterations(3000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The rules alone: one player hit (the challenge counter's refresh and the hit-point rule) with
// and without the rules installed.
void BM_PlayerHit(benchmark::State& state) {
    const bool rules = state.range(0) != 0;
    log::setStderrLevel(log::Level::Error);
    const PlayerHitHooks playerHooks = FpsPlayer::hooks();
    if (!rules) FpsPlayer::hooks() = {};
    EngineOptions o;
    o.contentDir = content();
    o.prefs = scratchStore();
    Engine engine(std::move(o));
    engine.prefs().setInt(keys::Mode, keys::ChallengeMode);
    engine.prefs().setInt(keys::CurrentChallenge, 7);
    engine.loadSceneText(missionScene(true));
    FpsPlayer* player = engine.findFirst<FpsPlayer>();
    player->hitPoints = 1e9f;
    for (auto _ : state) player->applyDamage(0.001f);
    FpsPlayer::hooks() = playerHooks;
}
BENCHMARK(BM_PlayerHit)->Arg(0)->Arg(1);

// A kill reported to the counter: the count, the statistics' kill event and the counter text.
void BM_KillReport(benchmark::State& state) {
    log::setStderrLevel(log::Level::Error);
    EngineOptions o;
    o.contentDir = content();
    Engine engine(std::move(o));
    engine.loadSceneText(missionScene(true));
    EnemyCountManager* counter = engine.findFirst<EnemyCountManager>();
    for (auto _ : state) {
        counter->CurrentlyKilled = 0;  // keeps the count below the total: no completion
        counter->EnemyGotKillHandler();
    }
}
BENCHMARK(BM_KillReport);

}  // namespace
