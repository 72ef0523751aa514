// The character prefabs against their generated models: hit boxes where the bones are, animator
// states that name clips the model has, and a death that reaches the model's animator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_health.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/model.h"
#include "platform/render/model_instance.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"

using namespace longshot;

namespace {

struct Prefab {
    const char* file;
    bool zombie;
};

const Prefab kPrefabs[] = {{"rifleman", false},      {"sniper", false},        {"heavy", false},    {"officer", false},
                           {"zombie_walker", true},  {"zombie_runner", true},  {"civilian", false}};

bool inside(const BoxVolume& box, Vec3 p) {
    const Vec3 c = box.object().transform().position() + box.center;
    const Vec3 d = glm::abs(p - c);
    return d.x <= box.size.x * 0.5f && d.y <= box.size.y * 0.5f && d.z <= box.size.z * 0.5f;
}

}  // namespace

TEST(CharacterPrefabs, HitBoxesSitOnTheBonesAndDeathReachesTheModel) {
    for (const Prefab& p : kPrefabs) {
        SCOPED_TRACE(p.file);
        EngineOptions o;
        o.contentDir = std::string(LONGSHOT_SOURCE_DIR) + "/content";
        Engine engine(std::move(o));
        engine.loadSceneText(std::string(R"({"scene": "T", "objects": [{"prefab": "prefabs/)") + p.file +
                             R"(.prefab.json", "name": "E", "position": [3, 0, 5]}]})");
        engine.frame();
        SceneObject* model = engine.findObject("/E/Model");
        ASSERT_TRUE(model);
        auto* instance = model->getComponent<ModelInstance>();
        ASSERT_TRUE(instance && instance->model);

        // Standing: the head sphere on the middle of the head, the body boxes around the chest and
        // the knees. Zombies lean forwards, so their head box sits ahead of the hips.
        SceneObject* headNode = instance->findNode("HeadCentre");
        ASSERT_TRUE(headNode);
        const Vec3 head = headNode->transform().position();
        SceneObject* headBox = engine.findObject("/E/Head");
        ASSERT_TRUE(headBox);
        const auto* sphere = headBox->getComponent<SphereVolume>();
        ASSERT_TRUE(sphere);
        EXPECT_LT(glm::length(headBox->transform().position() + sphere->center - head), p.zombie ? 0.1f : 0.03f);
        EXPECT_GE(sphere->radius, 0.12f);
        const auto* body = engine.findObject("/E/Body")->getComponent<BoxVolume>();
        const auto* legs = engine.findObject("/E/Legs")->getComponent<BoxVolume>();
        ASSERT_TRUE(body && legs);
        EXPECT_TRUE(inside(*body, instance->findNode("Chest")->transform().position()));
        for (const char* knee : {"LeftLowerLeg", "RightLowerLeg"}) EXPECT_TRUE(inside(*legs, instance->findNode(knee)->transform().position())) << knee;

        // Every state plays a clip the model has.
        auto* animator = model->getComponent<Animator>();
        ASSERT_TRUE(animator && animator->controller);
        for (const AnimLayer& layer : animator->controller->layers)
            for (const AnimState& state : layer.states)
                EXPECT_TRUE(instance->model->findClip(state.clip)) << state.name << " plays " << state.clip;

        // The health finds the model's animator: a death makes it fall.
        auto* health = engine.findObject("/E")->getComponent<EnemyHealth>();
        ASSERT_TRUE(health);
        health->Kill();
        engine.runFrames(5);
        EXPECT_TRUE(animator->isInState("death")) << animator->currentStateName();
    }
}

TEST(PropPrefabs, EveryPropShowsItsModelAndCanBeHit) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(LONGSHOT_SOURCE_DIR) / "content";
    int props = 0;
    for (const auto& e : fs::directory_iterator(content / "prefabs")) {
        const std::string file = e.path().filename().string();
        if (file.rfind("prop_", 0) != 0) continue;
        SCOPED_TRACE(file);
        ++props;
        EngineOptions o;
        o.contentDir = content;
        Engine engine(std::move(o));
        engine.loadSceneText(R"({"scene": "T", "objects": [{"prefab": "prefabs/)" + file + R"(", "name": "P"}]})");
        engine.frame();
        SceneObject* p = engine.findObject("/P");
        ASSERT_TRUE(p);
        auto* instance = p->getComponent<ModelInstance>();
        ASSERT_TRUE(instance && instance->model);
        EXPECT_FALSE(instance->nodeObjects().empty());
        // A shot from the front at the middle of its first volume meets it.
        const auto volumes = p->getComponentsInChildren<BoxVolume>();
        ASSERT_FALSE(volumes.empty());
        const Vec3 middle = volumes.front()->object().transform().position() + volumes.front()->center;
        EXPECT_TRUE(PhysicsWorld::of(engine).raycast(Vec3(middle.x, middle.y, 40), Vec3(0, 0, -1), 80.0f)) << "nothing to hit";
    }
    EXPECT_GE(props, 25);
}
