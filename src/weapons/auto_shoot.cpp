/*
 * Casts the aiming ray in lateUpdate and acts on the object it meets, by firing the held weapon or
 * by running that object's event list. Each of the three casting components looks up its player
 * and camera in awake, and lateUpdate reuses them. The two that fire take reach and mask from the
 * held weapon through rayFor, while HitCheck uses its own. Shots leave as a "Fire" message through
 * sendFireToCurrentWeapon, which holds back the ones that come too soon.
 */
#include "weapons/auto_shoot.h"

#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/enemy/location_damage.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/rig_weapon.h"
#include "shared/single_instance.h"
#include "weapons/mission_hooks.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {

// The player's own camera controller comes first, read after resolveParts; failing that, one below
// this component's object. Null when neither exists, and castAimingRay then reports no hit.
SceneObject* findCamera(Component& self, FpsPlayer* player) {
    if (player) {
        player->resolveParts();
        if (player->cameraController) return &player->cameraController->object();
    }
    if (auto* cc = self.object().getComponentInChildren<CameraController>(true)) return &cc->object();
    return nullptr;
}

// The current weapon's reach and mask, else the component's own.
void rayFor(FpsPlayer* player, float unarmedRange, LayerMask unarmedMask, float& range, LayerMask& mask) {
    // The fallback goes in first because callers pass both variables uninitialised. No player, no
    // weapon, or a weapon that is not a WeaponBehavior makes the cast null and keeps these values.
    range = unarmedRange;
    mask = unarmedMask;
    if (auto* w = dynamic_cast<WeaponBehavior*>(player ? player->currentWeapon() : nullptr)) {
        range = w->range;
        mask = w->bulletMask;
    }
}

}  // namespace

std::optional<RaycastHit> castAimingRay(Engine& engine, const SceneObject* camera, const FpsPlayer* player,
                                        float distance, LayerMask mask) {
    if (!camera) return std::nullopt;
    const Transform& c = camera->transform();
    Vec3 chest = c.position();
    // Without a player the chest stays at the camera, the distance below is 0 and the ray starts
    // at the camera itself.
    if (player) chest = player->transform().position() + 0.8f * player->transform().up();
    // Starting ahead by the camera-to-chest distance passes over what lies between a trailing
    // camera and the player. With the camera 3 units from the chest and a distance of 50, the ray
    // covers 3 to 53 units ahead of the camera.
    const Vec3 start = c.position() + c.forward() * glm::distance(c.position(), chest);
    return PhysicsWorld::of(engine).raycast(start, c.forward(), distance, mask);
}

bool sendFireToCurrentWeapon(FpsPlayer* player) {
    RigWeapon* weapon = player ? player->currentWeapon() : nullptr;
    Component* c = weaponComponent(weapon);
    if (!c) return false;
    if (auto* w = dynamic_cast<WeaponBehavior*>(c)) {
        // True here means that a weapon is held, not that it fired: with a fireRate of 0.1 and the
        // last shot 0.04 ago, nothing is sent. Other weapon types skip this test and get the
        // message on every call.
        if (w->now() - w->shootStartTime < w->fireRate) return true;
    }
    sendMessage(c->object(), "Fire");
    return true;
}

// ---- AutoShoot -----------------------------------------------------------------------------

AutoShoot* AutoShoot::Instance() { return findInstance(GlobalRefrence); }

void AutoShoot::awake() {
    // These two assignments replace whatever the fields held before, so a value meant to last must
    // be set after awake.
    canUse = true;
    unarmedCrosshairMask = 8193;
    player = object().getComponent<FpsPlayer>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    mainCamTransform = findCamera(*this, player);
}

void AutoShoot::lateUpdate() {
    if (!canUse) return;
    float range;
    LayerMask mask;
    rayFor(player, unarmedCrosshairRange, unarmedCrosshairMask, range, mask);
    auto hit = castAimingRay(engine(), mainCamTransform, player, range, mask);
    if (!hit || !hit->object) return;
    SceneObject& o = *hit->object;
    EnemyHitBox* box = o.getComponent<EnemyHitBox>();
    EnemyBrain* brain = o.getComponent<EnemyBrain>();
    // A LocationDamage decides the brain even when it returns null; the object then counts as an
    // enemy only through its hit box.
    if (LocationDamage* ld = o.getComponent<LocationDamage>()) brain = ld->enemyBrain();
    if (!box && !brain) return;
    // Checked before the text below, so an unarmed player gets no "Shoot" message.
    if (!(player && player->currentWeapon())) return;
    missionInfoText(engine(), "Shoot");
    sendFireToCurrentWeapon(player);
}

// ---- ColorCrosshairByTarget ----------------------------------------------------------------

void ColorCrosshairByTarget::awake() {
    player = object().getComponent<FpsPlayer>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    mainCamTransform = findCamera(*this, player);
}

void ColorCrosshairByTarget::lateUpdate() {
    float range;
    LayerMask mask;
    rayFor(player, unarmedCrosshairRange, unarmedCrosshairMask, range, mask);
    auto hit = castAimingRay(engine(), mainCamTransform, player, range, mask);
    if (!hit || !hit->object) return;
    SceneObject& o = *hit->object;
    // Looks below the struck object first, then above it, so a hit on a body part finds the agent
    // at the root as well.
    EnemyAgent* agent = o.getComponentInChildren<EnemyAgent>(true);
    if (!agent) agent = o.getComponentInParent<EnemyAgent>();
    if (agent && player && player->currentWeapon()) sendFireToCurrentWeapon(player);
}

// ---- HitCheck, BeingHitByRay ---------------------------------------------------------------

void HitCheck::awake() {
    player = object().getComponent<FpsPlayer>();
    if (!player) player = object().getComponentInParent<FpsPlayer>();
    mainCamTransform = findCamera(*this, player);
}

// CurrentHitObject keeps the last name when the ray misses. The listed objects are switched off on
// every frame without a hit, and a hit leaves them as they are.
void HitCheck::lateUpdate() {
    auto hit = castAimingRay(engine(), mainCamTransform, player, Range, layerMask);
    if (hit && hit->object) {
        CurrentHitObject = hit->object->name;
        if (BeingHitByRay* b = hit->object->getComponent<BeingHitByRay>()) b->PerformAction();
        return;
    }
    for (auto& o : AllObjects)
        if (o) o->setActive(false);
}

// HitCheck calls this on every frame the object stays under the crosshair, and IsCalled reduces
// that to one run. An empty list does not use up the run, so actions added later still get theirs.
void BeingHitByRay::PerformAction() {
    if (IsCalled || Action.empty()) return;
    Action.invoke();
    IsCalled = true;
}

// Disabling rearms the list, so it can run again after the next enable.
void BeingHitByRay::onDisable() { IsCalled = false; }

LONGSHOT_REGISTER(AutoShoot) {
    registerComponent<AutoShoot, QX_Behaviour>("AutoShoot")
        .field("canUse", &AutoShoot::canUse)
        .field("unarmedCrosshairRange", &AutoShoot::unarmedCrosshairRange)
        .field("unarmedCrosshairMask", &AutoShoot::unarmedCrosshairMask)
        .field("mainCamTransform", &AutoShoot::mainCamTransform).hidden()
        .field("player", &AutoShoot::player).hidden();
    registerComponent<ColorCrosshairByTarget, Behaviour>("ColorCrosshairByTarget")
        .field("unarmedCrosshairRange", &ColorCrosshairByTarget::unarmedCrosshairRange)
        .field("unarmedCrosshairMask", &ColorCrosshairByTarget::unarmedCrosshairMask)
        .field("mainCamTransform", &ColorCrosshairByTarget::mainCamTransform).hidden()
        .field("player", &ColorCrosshairByTarget::player).hidden();
    registerComponent<HitCheck, Behaviour>("HitCheck")
        .field("Range", &HitCheck::Range)
        .field("layerMask", &HitCheck::layerMask)
        .field("mainCamTransform", &HitCheck::mainCamTransform).hidden()
        .field("player", &HitCheck::player).hidden()
        .field("CurrentHitObject", &HitCheck::CurrentHitObject)
        .field("AllObjects", &HitCheck::AllObjects);
    registerComponent<BeingHitByRay, Behaviour>("BeingHitByRay")
        .field("Action", &BeingHitByRay::Action)
        .field("IsCalled", &BeingHitByRay::IsCalled)
        .op("PerformAction", &BeingHitByRay::PerformAction);
}

}  // namespace longshot
