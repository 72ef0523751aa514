#pragma once
// Small scenes for the world scripting components: an engine with the game's content, scene
// objects built in code or from scene text, visitors that walk into volumes, frames at 0.02 s.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene.h"

namespace longshot::testing {

struct WorldTest : ::testing::Test {
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;

    void SetUp() override {
        log::setQuiet(true);
        log::clearJournal();
        EngineOptions o;
        o.contentDir = std::string(LONGSHOT_SOURCE_DIR) + "/content";
        engine = std::make_unique<Engine>(std::move(o));
        scene = engine->newScene("World");
    }

    SceneObject* make(std::string name, SceneObject* parent = nullptr, Vec3 at = Vec3(0)) {
        SceneObject* o = scene->createObject(std::move(name), parent);
        o->transform().setPosition(at);
        return o;
    }

    // A kinematic sphere with a tag and a layer, which static triggers notice.
    SceneObject* visitor(std::string name, Vec3 at, std::string tag = "Player", int layer = 0) {
        SceneObject* o = make(std::move(name), nullptr, at);
        o->tag = std::move(tag);
        o->layer = layer;
        o->addComponent<SphereVolume>()->radius = 0.3f;
        o->addComponent<Body>()->isKinematic = true;
        return o;
    }

    Scene* load(const std::string& text) {
        scene = engine->loadSceneText(text, "world_test.scene.json");
        return scene;
    }

    void frames(int n) { engine->runFrames(n); }
    void seconds(double s) { engine->runSeconds(s); }
    double now() const { return engine->clock().time(); }
};

// Counts the invocations of an event list, with the time of each.
struct Recorder {
    std::vector<double> at;
    int count() const { return static_cast<int>(at.size()); }
};

}  // namespace longshot::testing
