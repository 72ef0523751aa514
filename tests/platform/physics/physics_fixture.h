#pragma once
// A small world for the physics tests: objects built inactive, filled, then activated (the way a
// scene file places them), and a behaviour that journals every physics notification it hears.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"

namespace longshot::testing {

class PhysicsLog : public Behaviour {
public:
    std::vector<std::string>* journal = nullptr;
    std::function<void(PhysicsLog&, Volume&)> onEnter;
    std::function<void(PhysicsLog&, const Contact&)> onStart;
    Contact lastContact;

    void note(const std::string& what, const SceneObject* other) {
        if (journal) journal->push_back(object().name + " " + what + " " + (other ? other->name : "?"));
    }

protected:
    void onTriggerEnter(Volume& v) override {
        note("enter", &v.object());
        if (onEnter) onEnter(*this, v);
    }
    void onTriggerExit(Volume& v) override { note("exit", &v.object()); }
    void onContactStart(const Contact& c) override {
        lastContact = c;
        note("start", c.object.get());
        if (onStart) onStart(*this, c);
    }
    void onContactEnd(const Contact& c) override {
        lastContact = c;
        note("end", c.object.get());
    }
};

struct PhysicsTest : ::testing::Test {
    Engine engine;
    Scene* scene = engine.newScene();
    PhysicsWorld& world = PhysicsWorld::of(engine);
    std::vector<std::string> journal;

    // Builds an inactive object, lets `fill` add and set its components, then activates it.
    SceneObject* make(const std::string& name, Vec3 position, int layer = 0,
                      const std::function<void(SceneObject&)>& fill = {}, SceneObject* parent = nullptr) {
        SceneObject* o = scene->createObject(name, parent);
        o->setActive(false);
        o->layer = layer;
        o->transform().setPosition(position);
        if (fill) fill(*o);
        o->setActive(true);
        return o;
    }
    SceneObject* box(const std::string& name, Vec3 position, Vec3 size = Vec3(1), int layer = 0, bool trigger = false) {
        return make(name, position, layer, [&](SceneObject& o) {
            auto* b = o.addComponent<BoxVolume>();
            b->size = size;
            b->isTrigger = trigger;
        });
    }
    // A sphere body; gravity off unless asked, so a test moves it only on purpose.
    SceneObject* ball(const std::string& name, Vec3 position, float radius = 0.5f, bool gravity = false,
                      bool kinematic = false, bool trigger = false, int layer = 0) {
        return make(name, position, layer, [&](SceneObject& o) {
            auto* s = o.addComponent<SphereVolume>();
            s->radius = radius;
            s->isTrigger = trigger;
            auto* b = o.addComponent<Body>();
            b->useGravity = gravity;
            b->isKinematic = kinematic;
        });
    }
    PhysicsLog* logOn(SceneObject* o) {
        auto* l = o->addComponent<PhysicsLog>();
        l->journal = &journal;
        return l;
    }
    // The journal since the last call.
    std::vector<std::string> take() {
        auto out = std::move(journal);
        journal.clear();
        return out;
    }
};

}  // namespace longshot::testing
