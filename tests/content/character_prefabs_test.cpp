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
    const Vec3 local = box.object().transform().inverseTransformPoint(p) - box.center;
    const Vec3 d = glm::abs(local);
    return d.x <= box.size.x * 0.5f && d.y <= box.size.y * 0.5f && d.z <= box.size.z * 0.5f;
}

// The boxes against the posed model: the head sphere on the middle of the head, the body box
// around the chest, each thigh and shin box around its own bone's middle.
void expectBoxesOnBones(Engine& engine, ModelInstance& instance, const char* pose) {
    SCOPED_TRACE(pose);
    SceneObject* headNode = instance.findNode("HeadCentre");
    ASSERT_TRUE(headNode);
    SceneObject* headBox = engine.findObject("/E/Head");
    ASSERT_TRUE(headBox);
    const auto* sphere = headBox->getComponent<SphereVolume>();
    ASSERT_TRUE(sphere);
    EXPECT_LT(glm::length(headBox->transform().position() + sphere->center - headNode->transform().position()), 0.03f);
    EXPECT_GE(sphere->radius, 0.12f);
    const auto* body = engine.findObject("/E/Body")->getComponent<BoxVolume>();
    ASSERT_TRUE(body);
    EXPECT_TRUE(inside(*body, instance.findNode("Chest")->transform().position()));
    struct Leg {
        const char* box;
        const char* top;
        const char* bottom;
    } legs[] = {{"ThighL", "LeftUpperLeg", "LeftLowerLeg"},
                {"ThighR", "RightUpperLeg", "RightLowerLeg"},
                {"ShinL", "LeftLowerLeg", "LeftFoot"},
                {"ShinR", "RightLowerLeg", "RightFoot"}};
    for (const Leg& l : legs) {
        SceneObject* o = engine.findObject(std::string("/E/") + l.box);
        ASSERT_TRUE(o) << l.box;
        const auto* box = o->getComponent<BoxVolume>();
        const Vec3 mid = (instance.findNode(l.top)->transform().position() + instance.findNode(l.bottom)->transform().position()) * 0.5f;
        EXPECT_TRUE(inside(*box, mid)) << l.box;
    }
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

        // The boxes ride the bones: standing, crouched (by a designer's Crouch, a cover
        // switch's Cover, a hostage's Cower, as the controller has them) and lying dead.
        expectBoxesOnBones(engine, *instance, "standing");
        auto* animator = model->getComponent<Animator>();
        ASSERT_TRUE(animator && animator->controller);
        for (const char* crouch : {"Crouch", "Cover", "Cower"}) {
            if (!animator->hasParameter(crouch)) continue;
            animator->SetBool(crouch, true);
            engine.runFrames(40);
            expectBoxesOnBones(engine, *instance, crouch);
            // A crouched head is half a metre lower: a shot at it meets the head box.
            SceneObject* headNode = instance->findNode("HeadCentre");
            const Vec3 h = headNode->transform().position();
            EXPECT_LT(h.y, 1.35f);
            auto hit = PhysicsWorld::of(engine).raycast(Vec3(h.x, h.y, h.z - 20), Vec3(0, 0, 1), 40.0f, LayerMask(1));
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->object->name, "Head");
            animator->SetBool(crouch, false);
        }

        // Every state plays a clip the model has.
        for (const AnimLayer& layer : animator->controller->layers)
            for (const AnimState& state : layer.states)
                EXPECT_TRUE(instance->model->findClip(state.clip)) << state.name << " plays " << state.clip;

        // The health finds the model's animator: a death makes it fall.
        auto* health = engine.findObject("/E")->getComponent<EnemyHealth>();
        ASSERT_TRUE(health);
        health->Kill();
        engine.runFrames(5);
        const std::string fall = animator->currentStateName();
        EXPECT_TRUE(fall == "death" || fall == "death2") << fall;
        engine.runFrames(100);
        expectBoxesOnBones(engine, *instance, "dead");
        EXPECT_LT(engine.findObject("/E/Head")->transform().position().y, 0.4f);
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
