/*
 * Builds a small playable world for the weapon tests and drives it frame by frame. The first gun()
 * call creates the player rig, which stays inactive so that weapons and components can be
 * configured before begin() activates it and runs the engine. After that a test writes flags into
 * the input state, steps the engine through frames(), press() or holdFire(), and reads the results
 * from the components. The constructor replaces hooks shared beyond one fixture, and the
 * destructor sets them again, so tests do not affect one another through them.
 */
#pragma once
// A player rig on a ground box, built in code, with real weapons in the holder's slots and
// input written by the test (the device is not read).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/physics/body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/impact_effects.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "weapons/custom_damage.h"
#include "weapons/mission_hooks.h"
#include "weapons/weapon_behavior.h"
#include "weapons/weapon_choice.h"

namespace longshot {

struct WeaponWorld : ::testing::Test {
    Engine engine;
    // The engine has to be declared above this member, because members are initialised in
    // declaration order and the scene comes from the engine.
    Scene* scene = engine.newScene();
    SceneObject* player = nullptr;
    SceneObject* camera = nullptr;
    SceneObject* weapons = nullptr;
    FpsPlayer* fps = nullptr;
    InputState* input = nullptr;
    MovementController* movement = nullptr;
    LookController* look = nullptr;
    SightsController* sights = nullptr;
    WeaponHolder* holder = nullptr;
    // The index is the slot number. A test that builds a second rig must clear this list and set
    // player to null first.
    std::vector<WeaponBehavior*> guns;
    // Counts calls of the mission's failure hook, which may run more than once for one failed
    // mission.
    int failures = 0;

    WeaponWorld() {
        PhysicsWorld::of(engine);
        // The hook keeps a pointer to this fixture, so the destructor has to clear it or a later
        // call would reach a destroyed object.
        weaponMissionHooks().gameFailed = [this](Engine&) { ++failures; };
        // The rig built here starts with slot 0 and lets every slot be picked.
        WeaponHolder::startSlotHook() = nullptr;
        WeaponHolder::selectableHook() = nullptr;
        SceneObject* g = scene->createObject("Ground");
        g->setActive(false);
        g->layer = 0;
        // The box is 1 m thick and centred at -0.5, which puts its upper face at height 0.
        g->transform().setPosition(Vec3(0, -0.5f, 0));
        g->addComponent<BoxVolume>()->size = Vec3(400, 1, 400);
        g->setActive(true);
    }
    ~WeaponWorld() override {
        weaponMissionHooks() = {};
        // Installs the weapon choice again, since the constructor set the holder's two hooks to
        // null.
        installWeaponChoice();
    }

    // A gun configured by `setup` before the scene starts; several calls fill slots 0, 1, ...
    // The first call builds the rig.
    WeaponBehavior* gun(const std::function<void(WeaponBehavior&)>& setup = {}) {
        if (!player) buildRig();
        SceneObject* slot = scene->createObject("Slot" + std::to_string(guns.size()), weapons);
        // The slot stays inactive here; it is the holder that brings up the selected weapon once
        // the scene runs.
        slot->setActive(false);
        auto* w = slot->addComponent<WeaponBehavior>();
        w->addsToTotalWeaps = true;
        // Targets use layer 0 by default and the water test uses 18. The player's layer 13 is left
        // out, so shots pass the player's own capsule.
        w->bulletMask = layerBit(0) | layerBit(1) | layerBit(18);
        w->bulletsLeft = 30;
        w->bulletsToReload = 30;
        w->useMuzzleSmoke = false;
        slot->addComponent<Animator>();
        SceneObject* model = scene->createObject("Model", slot);
        model->addComponent<Animator>();
        w->weaponMesh = model;
        // Runs last, so a test can override the defaults above and finds the model and animators
        // already in place.
        if (setup) setup(*w);
        guns.push_back(w);
        return w;
    }

    void buildRig() {
        player = scene->createObject("Player");
        // Keeps the rig inactive while it is put together, so the components start together in
        // begin() with their settings made.
        player->setActive(false);
        player->tag = "Player";
        player->layer = 13;
        player->transform().setPosition(Vec3(0, 1, 0));
        auto* capsule = player->addComponent<CapsuleVolume>();
        capsule->radius = 0.4f;
        capsule->height = 2;
        auto* body = player->addComponent<Body>();
        // Without gravity or physics forces the player stays put, and the view stays at 1 + 0.8 =
        // 1.8 m, the height at which targets are placed.
        body->isKinematic = true;
        body->useGravity = false;
        input = player->addComponent<InputState>();
        input->readDevice = false;
        fps = player->addComponent<FpsPlayer>();
        movement = player->addComponent<MovementController>();
        look = player->addComponent<LookController>();
        sights = player->addComponent<SightsController>();
        camera = scene->createObject("MainCamera", player);
        camera->tag = "MainCamera";
        camera->transform().setLocalPosition(Vec3(0, 0.8f, 0));
        camera->addComponent<Camera>();
        camera->addComponent<CameraController>();
        // The pivot hangs under the camera and the weapons under the pivot, so the guns follow the
        // view.
        SceneObject* pivot = scene->createObject("WeaponPivot", camera);
        pivot->addComponent<WeaponPivot>();
        pivot->addComponent<AnimationOffsets>();
        weapons = scene->createObject("Weapons", pivot);
        holder = weapons->addComponent<WeaponHolder>();
        for (int i = 0; i < 3; ++i) weapons->addComponent<AudioSource>()->playOnAwake = false;
    }

    // Starts the scene and waits out the level's first two seconds.
    void begin(double seconds = 2.1) {
        // The default of 2.1 s gets past the opening period in which reloading and raising a
        // weapon are refused. Tests that don't depend on those pass a shorter time.
        player->setActive(true);
        engine.runSeconds(seconds);
    }

    // A box in front of the player (the camera looks along +Z from 1.8 m).
    SceneObject* target(const std::string& name, float z, const std::string& tag = "Untagged", int layer = 0,
                        Vec3 size = Vec3(4, 4, 0.5f)) {
        SceneObject* o = scene->createObject(name);
        o->setActive(false);
        o->tag = tag;
        o->layer = layer;
        // z is the centre of the box. With the default depth of 0.5 a target at 10 has its near
        // face at 9.75.
        o->transform().setPosition(Vec3(0, 1.8f, z));
        o->addComponent<BoxVolume>()->size = size;
        o->setActive(true);
        // Brings the physics world up to date with the new position at once, as targets may be
        // added while the scene is already running.
        PhysicsWorld::of(engine).syncTransforms();
        return o;
    }

    // An enemy whose one box takes the hits.
    EnemyHealth* enemy(float z, float hitPoints = 100) {
        SceneObject* e = scene->createObject("Enemy");
        e->setActive(false);
        e->layer = 13;
        // The root stands at floor level on layer 13, outside the bullet mask. The box below is
        // centred at 1.8 m and spans 1.3 to 2.3 m, right in the line of fire.
        e->transform().setPosition(Vec3(0, 0, z));
        auto* health = e->addComponent<EnemyHealth>();
        health->hitPoints = hitPoints;
        SceneObject* box = scene->createObject("Chest", e);
        box->tag = "Flesh";
        box->transform().setLocalPosition(Vec3(0, 1.8f, 0));
        box->addComponent<BoxVolume>()->size = Vec3(1, 1, 0.5f);
        box->addComponent<EnemyHitBox>();
        e->setActive(true);
        PhysicsWorld::of(engine).syncTransforms();
        return health;
    }

    void frames(int n) { engine.runFrames(n); }
    // Holds fire for `n` frames, then lets go for one.
    void holdFire(int n) {
        input->fireHold = true;
        for (int i = 0; i < n; ++i) {
            // The press flag is up in the first frame only, while the hold flag stays up, as with
            // a real button. With the release frame the call takes n + 1 frames, so holdFire(1)
            // runs two.
            input->firePress = i == 0;
            engine.runFrames(1);
        }
        input->fireHold = input->firePress = false;
        engine.runFrames(1);
    }
    // One press of a button flag, one frame down.
    void press(bool InputState::*flag) {
        input->*flag = true;
        engine.runFrames(1);
        // No frame runs after the flag is cleared. Two calls in a row would therefore look like
        // one long press, and a test needs frames(1) between them.
        input->*flag = false;
    }
    // Counts the effects active at this moment, not those shown since the start.
    int activeEffects() { return static_cast<int>(ImpactEffects::of(engine).activeEffects().size()); }
};

}  // namespace longshot
