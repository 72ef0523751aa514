// Frame cost of a fight: the player rig and 50 enemies that all see the player and shoot at it;
// and of a shipped mission scene run headless, as the player and the tests run it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/enemy/enemy_brain.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/shooter/fps_player.h"

using namespace longshot;

namespace {

// The source tree's content (__FILE__ may be relative to the build directory).
std::filesystem::path content() { return std::filesystem::path(LONGSHOT_SOURCE_DIR) / "content"; }

std::string fightScene(int enemies) {
    bool rigPrefab = std::filesystem::exists(content() / "prefabs/player_rig.prefab.json");
    std::string s = R"({"scene": "Bench", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxVolume", "size": [200, 1, 200]}, {"type": "NavSurface", "size": [200, 1, 200]}]},)";
    if (rigPrefab)
        s += R"({"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.05, 0]})";
    else
        s += R"({"name": "Player", "tag": "Player", "layer": 13, "components": [
            {"type": "FpsPlayer"}, {"type": "CapsuleVolume", "center": [0, 1, 0]}]})";
    const char* kinds[] = {"rifleman", "sniper", "zombie_walker"};
    for (int i = 0; i < enemies; ++i) {
        // A ring of enemies 12 to 30 m out, all facing the player.
        float angle = 360.0f * static_cast<float>(i) / static_cast<float>(enemies);
        float r = 12.0f + static_cast<float>(i % 4) * 6.0f;
        float x = r * std::sin(angle * kDeg2Rad), z = r * std::cos(angle * kDeg2Rad);
        s += R"(, {"prefab": "prefabs/)" + std::string(kinds[i % 3]) + R"(.prefab.json", "name": "E)" +
             std::to_string(i) + R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) +
             R"(], "rotation": [0, )" + std::to_string(angle + 180.0f) + ", 0]}";
    }
    return s + "]}";
}

void BM_FightFrame(benchmark::State& state) {
    log::setStderrLevel(log::Level::Error);
    EngineOptions o;
    o.contentDir = content();
    Engine engine(std::move(o));
    engine.loadSceneText(fightScene(static_cast<int>(state.range(0))));
    FpsPlayer* player = engine.findFirst<FpsPlayer>();
    player->invulnerable = true;  // the fight must not end while it is measured
    for (EnemyBrain* b : EnemyRoster::of(engine).brains()) b->Alert();
    engine.runSeconds(2.0);
    int attacking = 0;
    for (EnemyBrain* b : EnemyRoster::of(engine).brains()) attacking += b->currentState() == BrainState::Attack;

    for (auto _ : state) engine.frame();
    int shots = 0;
    for (EnemyBrain* b : EnemyRoster::of(engine).brains()) shots += b->shotsFired();
    state.counters["enemies"] = static_cast<double>(EnemyRoster::of(engine).brains().size());
    state.counters["attacking"] = attacking;
    state.counters["shots"] = shots;
}
BENCHMARK(BM_FightFrame)->Arg(50)->Unit(benchmark::kMicrosecond);

// A mission scene by build index (2: the first story mission), after its first seconds.
void BM_MissionFrame(benchmark::State& state) {
    log::setStderrLevel(log::Level::Error);
    EngineOptions o;
    o.contentDir = content();
    Engine engine(std::move(o));
    engine.loadScene(static_cast<int>(state.range(0)));
    engine.runSeconds(2.0);
    if (FpsPlayer* player = engine.findFirst<FpsPlayer>()) player->invulnerable = true;
    for (auto _ : state) engine.frame();
    state.counters["objects"] = [&] {
        int n = 0;
        for (Scene* s : engine.scenes()) s->forEachObject([&](SceneObject&) { ++n; });
        return n;
    }();
}
BENCHMARK(BM_MissionFrame)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
