// Navigation mesh build and path queries on a 100 × 100 m ground with 20 obstacles.
#include <benchmark/benchmark.h>

#include "platform/navigation/nav_obstacle.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {
namespace {

// Four rows of five crates and walls of mixed sizes, some turned, spread over the ground.
void buildField(Engine& engine) {
    // Column i % 5 gives x from -40 to 40 and row i / 5 (integer division) gives z from -30 to 30,
    // both in steps of 20. Obstacle 7 is in column 2, row 1: x = 0, z = -10, turned by 105
    // degrees.
    Scene* s = engine.newScene();
    s->createObject("Ground")->addComponent<NavSurface>()->size = Vec3(100, 0, 100);
    for (int i = 0; i < 20; ++i) {
        SceneObject* o = s->createObject("Obstacle" + std::to_string(i));
        const float x = -40.0f + 20.0f * static_cast<float>(i % 5);
        const float z = -30.0f + 20.0f * static_cast<float>(i / 5);
        o->transform().setPosition(Vec3(x, 1, z));
        o->transform().setEulerAngles(Vec3(0, 15.0f * static_cast<float>(i), 0));
        // Multiples of 3 become long thin walls, 7 of the 20; the other 13 are square crates.
        o->addComponent<NavObstacle>()->size = i % 3 == 0 ? Vec3(12, 2, 1) : Vec3(3, 2, 3);
    }
}

void BM_NavMeshBuild(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    buildField(engine);
    NavigationWorld& world = NavigationWorld::of(engine);
    // The field does not change between iterations, so each rebuild does the same work.
    for (auto _ : state) benchmark::DoNotOptimize(world.rebuild());
    state.counters["polygons"] = world.mesh() ? world.mesh()->polygonCount() : 0;
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);

void BM_NavPathAcross(benchmark::State& state) {
    log::setQuiet(true);
    Engine engine;
    buildField(engine);
    NavigationWorld& world = NavigationWorld::of(engine);
    // The mesh is built before the loop, which leaves its cost out of the query time.
    world.rebuild();
    std::size_t corners = 0;
    for (auto _ : state) {
        // Start and goal lie 2 m inside opposite corners of the ground, about 136 m apart in a
        // straight line, so the route has to cross the obstacle grid.
        NavPath p = world.findPath(Vec3(-48, 0, -48), Vec3(48, 0, 48));
        corners = p.corners.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_NavPathAcross)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace longshot
