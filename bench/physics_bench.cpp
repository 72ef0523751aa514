// Casts through the physics service against a bare Bullet ray test on the same world, and the cost
// of a fixed step with moving bodies.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"

namespace longshot {
namespace {

// StaticScene fills these with unit directions, so a cast's length of 100 is a distance in metres.
struct Ray {
    Vec3 origin, direction;
};

// 250 static volumes of every kind scattered over 100 × 100 m, on a few layers, and rays across it.
struct StaticScene {
    // The engine must stay the first member: members are initialised in declaration order, and
    // both scene and world are made from it.
    Engine engine;
    Scene* scene = engine.newScene("Bench");
    PhysicsWorld& world = PhysicsWorld::of(engine);
    std::vector<Ray> rays;

    StaticScene() {
        // A fixed seed makes each StaticScene the same within a build, so the cast benchmarks and
        // the step benchmark work among identical volumes.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-50, 50), size(0.5f, 4), height(0, 6);
        for (int i = 0; i < 250; ++i) {
            SceneObject* o = scene->createObject("V");
            // The object stays off until its layer, transform and volume are set, so activation
            // sees it finished and not halfway through its set-up.
            o->setActive(false);
            // Indices 0, 4, ... 248 put 63 volumes on layer 13 and leave 187 on layer 0. The
            // service's ray test asks for exactly these two layers, so its mask leaves out none of
            // the volumes.
            o->layer = i % 4 == 0 ? 13 : 0;
            o->transform().setPosition({pos(rng), height(rng), pos(rng)});
            o->transform().setRotation(euler(0, pos(rng) * 3.6f, 0));
            // The kinds take turns: 84 boxes, 83 spheres and 83 capsules.
            switch (i % 3) {
                case 0: o->addComponent<BoxVolume>()->size = Vec3(size(rng), size(rng), size(rng)); break;
                case 1: o->addComponent<SphereVolume>()->radius = size(rng) * 0.5f; break;
                default: {
                    auto* c = o->addComponent<CapsuleVolume>();
                    c->radius = size(rng) * 0.25f;
                    c->height = size(rng) * 2;
                }
            }
            o->setActive(true);
        }
        for (int i = 0; i < 1024; ++i) {
            const Vec3 from{pos(rng), height(rng), pos(rng)};
            const Vec3 to{pos(rng), height(rng), pos(rng)};
            rays.push_back({from, glm::normalize(to - from)});
        }
    }
};

// Built on the first call and shared by the three cast benchmarks, which only query it. Each
// fetches it before its loop, so the building is not timed. A benchmark that adds or moves bodies
// must make its own StaticScene.
StaticScene& staticScene() {
    static StaticScene s;
    return s;
}

void BM_RaycastNearest(benchmark::State& state) {
    StaticScene& s = staticScene();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division because there are 1024 rays, a power of two:
        // 1024 & 1023 is 0 again. Changing the ray count means changing the mask in all three
        // casts.
        const Ray& r = s.rays[i++ & 1023];
        auto hit = s.world.raycast(r.origin, r.direction, 100.0f, layerBit(0) | layerBit(13));
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastNearest);

void BM_RaycastNearestBareBullet(benchmark::State& state) {
    StaticScene& s = staticScene();
    btDiscreteDynamicsWorld& w = s.world.bulletWorld();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = s.rays[i++ & 1023];
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        // Bullet takes two end points where the service takes a direction and a length, so the
        // same 100 m are laid out here.
        const Vec3 end = r.origin + r.direction * 100.0f;
        const btVector3 to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Our filter groups keep static volumes out of Bullet's default query group.
        cb.m_collisionFilterGroup = -1;
        // All bits are set, so the mask excludes no group. With the same rays and volumes the
        // hitRate should come close to the service's; a clear gap means the two are not doing the
        // same work.
        cb.m_collisionFilterMask = -1;
        w.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastNearestBareBullet);

void BM_SphereCast(benchmark::State& state) {
    StaticScene& s = staticScene();
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = s.rays[i++ & 1023];
        benchmark::DoNotOptimize(s.world.sphereCast(r.origin, 0.3f, r.direction, 100.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereCast);

// A fixed step with 100 bodies that never settle (they turn back every second), among the same
// kind of static scene as above, so the per-step look at moved static volumes is counted too.
void BM_StepWith100MovingBodies(benchmark::State& state) {
    // A private scene, because the bodies added here would otherwise stay in the world that the
    // casts measure.
    StaticScene s;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-40, 40), speed(-3, 3);
    std::vector<Body*> bodies;
    for (int i = 0; i < 100; ++i) {
        SceneObject* o = s.scene->createObject("B");
        o->setActive(false);
        // Heights run from 8 to 16 (12 plus or minus 4), while the centres of the static volumes
        // stay between 0 and 6.
        o->transform().setPosition({pos(rng), 12 + pos(rng) * 0.1f, pos(rng)});
        o->addComponent<SphereVolume>()->radius = 0.4f;
        auto* b = o->addComponent<Body>();
        b->useGravity = false;
        o->setActive(true);
        b->setVelocity({speed(rng), speed(rng), speed(rng)});
        bodies.push_back(b);
    }
    int step = 0;
    for (auto _ : state) {
        // The physics step is called directly, without an engine frame around it, so the other
        // work of a frame stays out of the figure.
        s.world.fixedStep(s.engine, 0.02f);
        // 50 steps of 0.02 s make one second. At no more than 3 m/s on an axis, a body free of
        // contacts strays at most 3 m along it before it turns back.
        if (++step % 50 == 0)
            for (Body* b : bodies) b->setVelocity(-b->velocity());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepWith100MovingBodies)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace longshot
