// The shipped player rig prefab: the rig's parts, the shop's line-up in its slots, and a weapon
// that fires from it.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/render/model_instance.h"
#include "platform/render/renderer.h"
#include "platform/runtime/layers.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/camera_mover.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "shared/progress_keys.h"
#include "weapons/auto_shoot.h"
#include "weapons/custom_damage.h"
#include "weapons/hands_pose.h"
#include "weapons/kill_camera.h"
#include "weapons/sights.h"
#include "weapons/weapon_behavior.h"

namespace longshot {
namespace {

// Loads the prefab into a minimal scene and checks it from the outside in: links between the rig's
// parts, the settings that tell the eleven slots apart, the state after the first frames, and
// finally a shot from each weapon. Slot 0 holds the empty hands, and a weapon numbered n in the
// shop sits in slot n + 1.
TEST(PlayerRigPrefab, AssemblesACompleteRigWithTheLineUp) {
    const std::string text = R"({"scene": "RigPrefab", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [50, 1, 50]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
    ]})";
    EngineOptions options;
    // The content folder comes from the source tree, so the test reads the same prefab file the
    // game uses and fails when an edit there breaks the rig.
    options.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(options));
    // The return value is dropped; the call is made so that the physics world is in place before
    // the scene brings in its volumes.
    PhysicsWorld::of(e);
    e.loadSceneText(text);
    SceneObject* player = e.findObject("/Player");
    ASSERT_NE(player, nullptr);
    auto* fps = player->getComponent<FpsPlayer>();
    ASSERT_NE(fps, nullptr);
    EXPECT_NE(player->getComponent<CapsuleVolume>(), nullptr);
    EXPECT_NE(fps->movement.get(), nullptr);
    EXPECT_NE(fps->look.get(), nullptr);
    EXPECT_NE(fps->sights.get(), nullptr);
    EXPECT_NE(fps->input.get(), nullptr);
    EXPECT_NE(fps->cameraMover.get(), nullptr);
    EXPECT_NE(fps->weaponPivot.get(), nullptr);
    ASSERT_NE(fps->cameraController.get(), nullptr);
    EXPECT_EQ(fps->cameraController->playerObj.get(), player);
    EXPECT_NE(player->getComponent<AutoShoot>(), nullptr);
    EXPECT_NE(PlayActionCam::Instance(), nullptr);
    EXPECT_NE(FreezeScene::Instance(), nullptr);
    ASSERT_NE(ObjectPool::find(e), nullptr);

    WeaponHolder* holder = fps->weaponHolder.get();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->slotCount(), 11);
    // The cast gives null for a slot that is empty or holds some other kind of weapon, so the loop
    // below checks both at once.
    auto weaponAt = [&](int slot) { return dynamic_cast<WeaponBehavior*>(holder->weaponIn(slot)); };
    for (int slot = 0; slot < 11; ++slot) EXPECT_NE(weaponAt(slot), nullptr) << slot;
    EXPECT_TRUE(weaponAt(0)->unarmed);
    EXPECT_TRUE(weaponAt(1)->semiAuto) << "the pistol";
    EXPECT_EQ(weaponAt(2)->projectileCount, 8) << "the shotgun";
    EXPECT_EQ(weaponAt(3)->bulletsToReload, 1) << "the pump loads one by one";
    EXPECT_TRUE(weaponAt(4)->burstAndAuto);
    EXPECT_TRUE(weaponAt(8)->meleeSwingDelay > 0) << "the machete";
    EXPECT_TRUE(weaponAt(9)->fireOnRelease) << "the bow";
    EXPECT_TRUE(weaponAt(10)->fireOnRelease) << "the grenade";
    auto* cross = player->getComponent<CustomCrossHair>();
    ASSERT_NE(cross, nullptr);
    // Slots 5 and 6 are the two scoped rifles. The crosshair component has to point at these very
    // objects, since it works on their zoom.
    EXPECT_EQ(cross->Sniper01.get(), weaponAt(5));
    EXPECT_EQ(cross->Sniper02.get(), weaponAt(6));
    EXPECT_FLOAT_EQ(weaponAt(5)->zoomFOV, 20) << "the scope starts at 2X";

    // The ground's top is at y = 0 (centre -0.5, height 1) and the player starts at 1.2, so he
    // needs some frames to settle before grounded is meaningful.
    e.runFrames(30);
    Camera* main = Camera::main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->object().getComponentInParent<FpsPlayer>(), fps);
    EXPECT_TRUE(fps->movement->grounded);
    // No stored choice yet: the stored weapon 0 + 1, the pistol.
    EXPECT_EQ(holder->currentWeaponIndex, 1);
    EXPECT_FALSE(holder->slot(0)->activeSelf());
    EXPECT_TRUE(holder->slot(1)->activeSelf());

    // Every weapon of the line-up can be selected and used without a failure in the log.
    fps->input->readDevice = false;
    // With the input device left unread, fireHold changes only when the test sets it. The two
    // seconds also move the clock past 2, so a shootStartTime above 2 in the loop means that the
    // weapon fired there.
    e.runSeconds(2);
    for (int slot = 1; slot < 11; ++slot) {
        SCOPED_TRACE(slot);
        // The selection runs inside the engine's call wrapper, and the second after it lets the
        // switch finish before fire is pressed.
        e.runCall([&] { holder->selectWeapon(slot); });
        e.runSeconds(1);
        fps->input->fireHold = true;
        e.runSeconds(1.5);  // the bow and the grenade are drawn while fire is held
        fps->input->fireHold = false;
        // Slots 9 and 10 shoot on release, the others while fire is held. Reading the shot time
        // after both phases lets one loop serve every weapon.
        e.runSeconds(1);
        WeaponBehavior* w = weaponAt(slot);
        EXPECT_GT(w->shootStartTime, 2) << "it fired";
    }
}

TEST(PlayerRigPrefab, StartsWithTheStoredChoiceAndOffersOwnedWeaponsOnly) {
    const std::string text = R"({"scene": "RigPrefab", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [50, 1, 50]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
    ]})";
    EngineOptions options;
    options.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(options));
    PhysicsWorld::of(e);
    // The choice and the unlocks are stored before the scene loads because the holder picks its
    // first weapon as it starts. Shop number 4 becomes slot 5, and shop number 1 becomes slot 2.
    e.prefs().setInt(keys::CurrentSelectedGun, 4);  // the sniper rifle, bought
    e.prefs().setString(keys::weaponIsUnlock(4), keys::UnLocked);
    e.prefs().setString(keys::weaponIsUnlock(1), keys::UnLocked);
    e.loadSceneText(text);
    e.runFrames(2);
    WeaponHolder* holder = e.findObject("/Player")->getComponent<FpsPlayer>()->weaponHolder.get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->currentWeaponIndex, 5);
    EXPECT_TRUE(holder->slot(5)->activeInHierarchy());
    // The hands, the free starter (shop 6, slot 7) and the two bought weapons.
    std::vector<int> offered;
    for (int slot = 0; slot < holder->slotCount(); ++slot)
        if (holder->selectable(slot)) offered.push_back(slot);
    EXPECT_EQ(offered, (std::vector<int>{0, 2, 5, 7}));
    // Cycling skips what is not owned: from slot 5, one step up passes 6 and lands on 7, and one
    // step down passes 4 and 3 and lands on 2.
    EXPECT_EQ(holder->cycleTarget(1), 7);
    EXPECT_EQ(holder->cycleTarget(-1), 2);
}

// What the player sees of a held weapon: the weapon camera alone draws it (the world's camera
// leaves its layer out), every part of it is on that layer, and the arms hold its grips.
TEST(PlayerRigPrefab, TheWeaponCameraDrawsEveryHeldWeaponWithItsArmsOnTheGrips) {
    const std::string text = R"({"scene": "RigPrefab", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [50, 1, 50]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
    ]})";
    EngineOptions options;
    options.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(options));
    PhysicsWorld::of(e);
    e.loadSceneText(text);
    e.runFrames(2);
    SceneObject* player = e.findObject("/Player");
    auto* cross = player->getComponent<CustomCrossHair>();
    ASSERT_NE(cross, nullptr);
    Camera* weaponCam = cross->WeaponCam.get();
    ASSERT_NE(weaponCam, nullptr);
    Camera* main = e.findObject("/Player/MainCamera")->getComponent<Camera>();
    ASSERT_NE(main, nullptr);
    // The layers are taken from the weapon camera's own mask and not from a fixed number, so the
    // test holds if the weapons move to another layer, as long as both cameras and the parts move
    // together.
    const LayerMask held = weaponCam->cullingMask;
    EXPECT_EQ(main->cullingMask & held, 0u) << "the world's camera leaves the held weapon out";
    EXPECT_NE(main->cullingMask & layerBit(kDefaultLayer), 0u);
    EXPECT_GT(weaponCam->depth, main->depth) << "drawn after the world";
    // Clearing only the depth keeps the picture of the world and lets the weapon draw over it,
    // even where a wall is nearer than the barrel.
    EXPECT_EQ(weaponCam->clearFlags, CameraClear::Depth);

    WeaponHolder* holder = player->getComponent<FpsPlayer>()->weaponHolder.get();
    for (int slot = 1; slot < holder->slotCount(); ++slot) {
        SCOPED_TRACE(slot);
        e.runCall([&] { holder->selectWeapon(slot); });
        // Two frames let the newly selected weapon come up and its arms take their pose before
        // positions are compared.
        e.runFrames(2);
        auto* w = dynamic_cast<WeaponBehavior*>(holder->weaponIn(slot));
        ASSERT_TRUE(w && w->weaponMesh);
        int drawn = 0;
        // A part on a wrong layer would be missed by the weapon camera or drawn by the world's
        // camera, so each renderer under the mesh is tested and named by its path on failure.
        for (Renderer* r : w->weaponMesh->getComponentsInChildren<Renderer>(true)) {
            EXPECT_NE(held & layerBit(r->object().layer), 0u) << r->object().path();
            ++drawn;
        }
        EXPECT_GT(drawn, 1) << "the model and the arms";
        SceneObject* hands = w->weaponMesh->findChild("Anim/Hands");
        ASSERT_NE(hands, nullptr);
        auto* pose = hands->getComponent<HandsPose>();
        ASSERT_NE(pose, nullptr);
        auto* arms = hands->getComponent<ModelInstance>();
        ASSERT_NE(arms, nullptr);
        // The grip points are local to the Hands object, so they are taken to world space before
        // being compared with the hand nodes of the arms model. The tolerance is 1 mm. A hand the
        // pose does not use is skipped, since nothing holds it to its point.
        for (auto [node, point, used] : {std::tuple{"RightHand", pose->rightHand, pose->useRightHand},
                                         std::tuple{"LeftHand", pose->leftHand, pose->useLeftHand}}) {
            if (!used) continue;
            SceneObject* hand = arms->findNode(node);
            ASSERT_NE(hand, nullptr);
            const Vec3 want = hands->transform().transformPoint(point);
            EXPECT_LT(glm::distance(hand->transform().position(), want), 1e-3f) << node;
        }
    }
}

// A shot lands where the crosshair rested when it was fired; the kick throws the view only after.
// A small plate 65 m out on the camera's line, spread off: a kick before the shot lifts it 0.3 to
// 0.8 m over the plate.
TEST(PlayerRigPrefab, AShotLandsWhereTheCrosshairRests) {
    // Each weapon gets a new engine, so the kick and the stored choice of the first cannot affect
    // the second.
    for (int choice : {6 /* the assault rifle */, 4 /* the sniper rifle */}) {
        SCOPED_TRACE(choice);
        // The plate is 0.3 m wide, so its edge is 0.15 m from the centre: about 0.13 degrees at 65
        // m. Even a small turn of the view before the shot is enough to miss it.
        const std::string text = R"({"scene": "RigPrefab", "objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [50, 1, 50]}]},
            {"name": "Plate", "position": [0, 2, 65], "components": [{"type": "BoxVolume", "size": [0.3, 0.3, 0.1]},
                                                                     {"type": "CustomDamageSystem", "hitPoints": 1000}]},
            {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
        ]})";
        EngineOptions options;
        options.contentDir = LONGSHOT_SOURCE_DIR "/content";
        Engine e(std::move(options));
        PhysicsWorld::of(e);
        e.prefs().setInt(keys::CurrentSelectedGun, choice);
        e.prefs().setString(keys::weaponIsUnlock(choice), keys::UnLocked);
        e.loadSceneText(text);
        FpsPlayer* fps = e.findObject("/Player")->getComponent<FpsPlayer>();
        fps->input->readDevice = false;
        // Time for the player to land and the weapon to be ready; after this no frame runs until
        // the shot, so nothing moves the view in between.
        e.runSeconds(2.5);
        auto* w = dynamic_cast<WeaponBehavior*>(fps->currentWeapon());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->useWeaponKick);
        // With spread left on, a random deviation could miss the plate even when the aim is right.
        w->shotSpread = 0;
        // The view rests on the plate's centre.
        SceneObject* plate = e.findObject("/Plate");
        Transform& cam = e.findObject("/Player/MainCamera")->transform();
        // Places the player so that his camera, not his feet, is 65 m in front of the plate. The
        // camera has to be at (0, 2, 0); if it sat 0.6 above the player's origin, the player would
        // go to y = 1.4.
        e.findObject("/Player")->transform().setPosition(plate->transform().position() - Vec3(0, 0, 65) -
                                                        (cam.position() - e.findObject("/Player")->transform().position()));
        // The player was moved by hand and no frame follows, so the physics world has to be told
        // of the new positions before the shot is traced.
        PhysicsWorld::of(e).syncTransforms();
        const Vec3 rest = cam.forward();
        // Checks the setup itself: a point 65 m along the view must be within 1 cm of the plate's
        // centre, otherwise the result below would say nothing about the kick.
        ASSERT_LT(glm::distance(cam.position() + rest * 65.0f, plate->transform().position()), 0.01f);

        // Fire is called directly and the results are read with no frame in between, so both the
        // hit and the start of the kick must happen within this call.
        e.runCall([&] { w->Fire(); });
        auto* hp = plate->getComponent<CustomDamageSystem>();
        EXPECT_LT(hp->hitPoints, 1000) << "the shot met the plate under the crosshair";
        // The dot product of two unit vectors can come out slightly above 1 through rounding, and
        // acos would then return NaN; the min prevents that.
        EXPECT_GT(glm::degrees(std::acos(std::min(1.0f, glm::dot(rest, cam.forward())))), 0.1f) << "the kick came after";
    }
}

// The kill-camera bullet from the pool: a bullet-sized model along its flight, and a riding camera
// whose glide target is a point of the same copy.
TEST(PlayerRigPrefab, TheKillCameraBulletIsBulletSizedAndItsCameraGlidesWithIt) {
    const std::string text = R"({"scene": "RigPrefab", "objects": [
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
    ]})";
    EngineOptions options;
    options.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(options));
    PhysicsWorld::of(e);
    e.loadSceneText(text);
    e.runFrames(1);
    ObjectPool* pool = ObjectPool::find(e);
    ASSERT_NE(pool, nullptr);
    // Index 19 is the pool entry the kill camera fires from. The quarter turn means that a part
    // aligned with the world's axes by chance does not pass as aligned with the bullet.
    SceneObject* bullet = pool->Spawn(19, Vec3(0, 2, 0), euler(0, 90, 0));
    ASSERT_NE(bullet, nullptr);
    int parts = 0;
    // Renderers under the riding camera are left out because they are not part of the bullet. The
    // absolute value in the direction check accepts a part pointing either way along the flight
    // line.
    for (Renderer* r : bullet->getComponentsInChildren<Renderer>(true)) {
        if (r->object().path().find("/Camera") != std::string::npos) continue;
        ++parts;
        // The factor 2 allows for a primitive two units long at scale 1, so the largest scale may
        // be just under 0.025 for a part below 5 cm.
        const Vec3 s = r->object().transform().localScale();
        EXPECT_LT(std::max({s.x, s.y, s.z}) * 2, 0.05f) << r->object().path() << ": a few centimetres at most";
        // The primitives stand along their Y axis, turned onto the bullet's forward.
        EXPECT_GT(std::abs(glm::dot(r->object().transform().up(), bullet->transform().forward())), 0.999f);
    }
    // Without this the loop could pass by finding no parts at all.
    EXPECT_GE(parts, 1);
    SceneObject* riding = bullet->findChild("Camera");
    ASSERT_NE(riding, nullptr);
    auto* lerp = riding->getComponent<LerpCam>();
    ASSERT_NE(lerp, nullptr);
    ASSERT_TRUE(lerp->Target);
    // If the copy still referred to the template's point, the camera would glide towards something
    // that does not move with this bullet.
    EXPECT_EQ(lerp->Target->parent(), bullet) << "the glide target travels with this bullet";
    EXPECT_NE(lerp->Target.get(), riding);
}

TEST(PlayerRigPrefab, AHeldGunDipsForItsReloadAndComesBackUp) {
    const std::string text = R"({"scene": "RigPrefab", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxVolume", "size": [50, 1, 50]}]},
        {"prefab": "prefabs/player_rig.prefab.json", "name": "Player", "position": [0, 1.2, 0]}
    ]})";
    EngineOptions options;
    options.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(options));
    PhysicsWorld::of(e);
    // No unlock is stored for this choice, because shop number 6 is the free starter weapon.
    e.prefs().setInt(keys::CurrentSelectedGun, 6);  // the assault rifle
    e.loadSceneText(text);
    FpsPlayer* fps = e.findObject("/Player")->getComponent<FpsPlayer>();
    fps->input->readDevice = false;
    e.runSeconds(2.5);
    auto* rifle = dynamic_cast<WeaponBehavior*>(fps->currentWeapon());
    ASSERT_NE(rifle, nullptr);
    SceneObject* anim = rifle->weaponMesh->findChild("Anim");
    ASSERT_NE(anim, nullptr);
    // The angle of the whole local rotation, whatever its axis, so the test does not depend on
    // which way the gun dips.
    auto tilt = [&] { return glm::degrees(glm::angle(anim->transform().localRotation())); };
    EXPECT_LT(tilt(), 0.5f);

    // Emptying the clip is enough to start the reload; no key press is simulated. The check at 0.6
    // s falls inside the reload, when the dip is well under way.
    rifle->bulletsLeft = 0;  // the automatic reload starts
    e.runSeconds(0.6);
    EXPECT_TRUE(fps->sights->reloading);
    EXPECT_GT(tilt(), 20.0f) << "dipped while the magazine goes in";
    // A full reloadTime on top of the 0.6 s already passed, so the reload is over and the gun has
    // had time to come back up.
    e.runSeconds(rifle->reloadTime);
    EXPECT_EQ(rifle->bulletsLeft, rifle->bulletsPerClip);
    EXPECT_LT(tilt(), 0.5f) << "back up once loaded";
}

}  // namespace
}  // namespace longshot
