// What a shot costs: one eight-pellet shotgun `Fire` with everything it starts (kick, spray, hits,
// damage, impact effects, tracers, flash, shell) against the eight bare ray tests of its pellets,
// on the same world; and the per-frame cost of the three aiming-ray components (automatic fire,
// crosshair sensing, hit check), as the difference of a frame with and without them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/weapon_holder.h"
#include "weapons/auto_shoot.h"
#include "weapons/weapon_behavior.h"

using namespace longshot;

namespace {

std::filesystem::path content() { return std::filesystem::path(LONGSHOT_SOURCE_DIR) / "content"; }

// The rig in front of a flesh plate, among 250 static crates.
std::string rangeScene() {
    std::string s = R"({"scene": "WeaponBench", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [400, 1, 400]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1, 0]},
        {"name": "Plate", "tag": "Flesh", "position": [0, 1.8, 8], "components": [
            {"type": "BoxVolume", "size": [4, 4, 0.3]}, {"type": "CustomDamageSystem", "hitPoints": 1e9}]})";
    for (int i = 0; i < 250; ++i) {
        const int x = (i % 25) * 6 - 72, z = (i / 25) * 6 + 14;
        s += R"(, {"name": "Crate)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) + ", 0.5, " +
             std::to_string(z) + R"(], "components": [{"type": "BoxVolume"}]})";
    }
    return s + "]}";
}

struct Range {
    std::unique_ptr<Engine> engine;
    WeaponBehavior* shotgun = nullptr;
    FpsPlayer* player = nullptr;

    explicit Range(int slot = 2) {
        log::setStderrLevel(log::Level::Warn);
        EngineOptions o;
        o.contentDir = content();
        engine = std::make_unique<Engine>(std::move(o));
        engine->loadSceneText(rangeScene(), "weapon_bench");
        engine->runSeconds(2.2);
        player = engine->findFirst<FpsPlayer>();
        player->resolveParts();
        player->input->readDevice = false;
        engine->runCall([&] { player->weaponHolder->selectWeapon(slot); });
        engine->runSeconds(1.0);
        shotgun = dynamic_cast<WeaponBehavior*>(player->currentWeapon());
    }

    // Ready for the next shot without waiting for the fire rate.
    void rearm() {
        WeaponBehavior& w = *shotgun;
        w.bulletsLeft = w.bulletsPerClip;
        w.semiState = false;
        w.shootStartTime = -16;
        w.recoveryTime = -16;
    }
};

void BM_ShotgunFireWithEffects(benchmark::State& state) {
    Range r;
    if (!r.shotgun || r.shotgun->projectileCount != 8) {
        state.SkipWithError("slot 2 is not the eight-pellet shotgun");
        return;
    }
    ObjectPool* pool = ObjectPool::find(*r.engine);
    int n = 0;
    for (auto _ : state) {
        r.rearm();
        r.engine->runCall([&] { r.shotgun->Fire(); });
        // The bench does not let the clock run, so the shells would pile up in the world; in
        // play they go back to the pool after their lifetime. Return them now and then.
        if (++n % 8 == 0) {
            state.PauseTiming();
            if (pool) pool->ReturnAll();
            r.engine->runFrames(1);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ShotgunFireWithEffects);

void BM_EightBareRayTests(benchmark::State& state) {
    Range r;
    if (!r.shotgun) {
        state.SkipWithError("no shotgun");
        return;
    }
    PhysicsWorld& world = PhysicsWorld::of(*r.engine);
    const Vec3 from = r.shotgun->mainCamTransform->transform().position();
    Vec3 dirs[8];
    for (Vec3& d : dirs) d = r.shotgun->SprayDirection();
    for (auto _ : state)
        for (const Vec3& d : dirs) benchmark::DoNotOptimize(world.raycast(from, d, 800, r.shotgun->bulletMask));
}
BENCHMARK(BM_EightBareRayTests);

// A frame of the range with the three ray components on or off; the weapon is the empty hands'
// neighbour, the pistol, aimed at the plate (no enemy: nothing is fired).
void frameWithRays(benchmark::State& state, bool on) {
    Range r(1);
    SceneObject& p = r.player->object();
    p.getComponent<AutoShoot>()->setEnabled(on);
    p.getComponent<ColorCrosshairByTarget>()->setEnabled(on);
    p.getComponent<HitCheck>()->setEnabled(on);
    for (auto _ : state) r.engine->runFrames(1);
}
void BM_FrameWithRayComponents(benchmark::State& state) { frameWithRays(state, true); }
void BM_FrameWithoutRayComponents(benchmark::State& state) { frameWithRays(state, false); }
BENCHMARK(BM_FrameWithRayComponents);
BENCHMARK(BM_FrameWithoutRayComponents);

// The three components' casts alone: the aiming ray with each one's length and mask.
void BM_ThreeAimingRayCasts(benchmark::State& state) {
    Range r(1);
    SceneObject* cam = r.shotgun->mainCamTransform.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(castAimingRay(*r.engine, cam, r.player, r.shotgun->range, r.shotgun->bulletMask));
        benchmark::DoNotOptimize(castAimingRay(*r.engine, cam, r.player, r.shotgun->range, r.shotgun->bulletMask));
        benchmark::DoNotOptimize(castAimingRay(*r.engine, cam, r.player, 100, layerBit(24)));
    }
}
BENCHMARK(BM_ThreeAimingRayCasts);

}  // namespace
