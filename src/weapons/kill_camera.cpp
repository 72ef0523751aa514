/*
 * Plays the kill-camera shot from the freeze to the end of the letterbox. Freeze needs TargetEnemy
 * set beforehand; it shows the letterbox, stops aiming and automatic fire, and holds the enemy
 * still. From then on update measures the gap between Projectile and the enemy, sets the player's
 * bullet time speed from it and releases the LerpCam for the last stretch. CustomDamage clears
 * CalculateDistance on impact, which update takes as the sign to begin removing the letterbox.
 */
#include "weapons/kill_camera.h"

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_health.h"
#include "platform/navigation/nav_agent.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/look_controller.h"
#include "platform/ui/canvas_group.h"
#include "shared/single_instance.h"
#include "weapons/auto_shoot.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

void LerpCam::update() {
    SceneObject* target = Target.get();
    if (!Lerp || !target) return;
    // The share of the remaining way covered this frame: Speed 2 over 0.02 s gives 0.04. The clamp
    // makes a long frame, such as 0.6 s, land on the target instead of passing it.
    const float t = clamp01(Speed * engine().clock().deltaTime());
    Transform& me = transform();
    const Transform& to = target->transform();
    me.setPosition(glm::mix(me.position(), to.position(), t));
    me.setRotation(glm::slerp(me.rotation(), to.rotation(), t));
}

PlayActionCam* PlayActionCam::Instance() { return findInstance(GlobalRefrence); }
FreezeScene* FreezeScene::Instance() { return findInstance(GlobalRefrence); }

void FreezeScene::start() { CurrentGun = engine().findFirst<WeaponBehavior>(); }

void FreezeScene::Freeze() {
    // These three steps come before the target check, so they take effect even when no enemy is
    // set.
    if (SceneObject* cam = Cam.get()) cam->setActive(true);
    if (AutoShoot* a = AutoShoot::Instance()) a->canUse = false;
    if (LookController* l = lockScreen.get()) l->setEnabled(false);
    SceneObject* enemy = TargetEnemy.get();
    if (!enemy) return;
    if (NavAgent* nav = enemy->getComponentInChildren<NavAgent>(true)) nav->setEnabled(false);
    EnemyHealth* health = enemy->getComponentInChildren<EnemyHealth>(true);
    if (!health) return;
    Animator* animator = health->animator ? health->animator.get() : health->object().getComponentInChildren<Animator>(true);
    // Holds the enemy in its present pose. CustomDamage enables the animator again just before its
    // damage, so the fall can play.
    if (animator) animator->setEnabled(false);
    // The body stays in view for the slow impact and a while after.
    if (EnemyAgent* agent = enemy->getComponentInChildren<EnemyAgent>(true)) agent->removalDelay = 15;
}

Sequence FreezeScene::liftLetterbox() {
    co_await waitRealSeconds(kLetterboxAfterImpact);
    // Cam is read after the wait, since the object may have been destroyed in the meantime.
    if (SceneObject* cam = Cam.get()) cam->setActive(false);
}

void FreezeScene::DisableUIForActionCam() {
    if (CanvasGroupManager* g = UI_1.get()) g->DeactiveGroup();
    if (CanvasGroupManager* g = UI_2.get()) g->DeactiveGroup();
}

void FreezeScene::CustomFire() {
    if (WeaponBehavior* gun = CurrentGun.get()) gun->Fire();
}

void FreezeScene::update() {
    SceneObject* projectile = Projectile.get();
    SceneObject* enemy = TargetEnemy.get();
    if (!projectile && flying_ && !CalculateDistance) {
        // The followed bullet struck and is gone.
        flying_ = false;
        // Clearing flying_ first keeps this to one start per bullet. A bullet that vanished
        // without hitting an enemy leaves CalculateDistance set and does not come here; the death
        // check below covers that case.
        startSequence("LiftLetterbox", liftLetterbox());
    }
    // However the frozen target falls (the followed bullet, or another round when that bullet is
    // lost), the letterbox goes after the fall, so it never stays over the results.
    if (SceneObject* cam = Cam.get(); cam && cam->activeSelf() && enemy && !sequenceRunning("LiftLetterbox")) {
        const EnemyHealth* h = enemy->getComponentInChildren<EnemyHealth>(true);
        // A dead enemy stays dead on later frames, so the sequenceRunning test above keeps the
        // wait from being started over each time. Once the letterbox is inactive, the activeSelf
        // test ends the matter.
        if (h && h->dead()) startSequence("LiftLetterbox", liftLetterbox());
    }
    if (!projectile || !enemy) return;
    flying_ = true;
    if (CalculateDistance)
        Distance = glm::distance(enemy->transform().position(), projectile->transform().position());
    // With CalculateDistance off this is the last stored distance, and the bands below still act
    // on it.
    const float d = Distance;
    FpsPlayer* player = Player.get();
    // At 30 the speed is 0.6; at 10 it drops to 0.1 and the camera starts its glide. From 15 to
    // 20, and from 35 up, the previous speed stays. Exactly 0, the field's initial value, matches
    // neither band.
    if (d > 20 && d < 35) {
        if (player) player->bulletTimeSpeed = 0.6f;
    } else if (d > 0 && d < 15) {
        if (player) player->bulletTimeSpeed = 0.1f;
        if (LerpCam* cam = LerpCameraScript.get()) cam->Lerp = true;
    }
}

// flying_ is not registered, as it only tracks the shot in progress and starts false with each new
// component.
LONGSHOT_REGISTER(KillCamera) {
    registerComponent<LerpCam, Behaviour>("LerpCam")
        .field("Target", &LerpCam::Target)
        .field("Speed", &LerpCam::Speed)
        .field("Lerp", &LerpCam::Lerp);
    registerComponent<PlayActionCam, Behaviour>("PlayActionCam")
        .field("ActionCam", &PlayActionCam::ActionCam)
        .field("FirstBullet", &PlayActionCam::FirstBullet);
    registerComponent<FreezeScene, Behaviour>("FreezeScene")
        .field("lockScreen", &FreezeScene::lockScreen)
        .field("TargetEnemy", &FreezeScene::TargetEnemy)
        .field("Projectile", &FreezeScene::Projectile)
        .field("Player", &FreezeScene::Player)
        .field("Distance", &FreezeScene::Distance)
        .field("CalculateDistance", &FreezeScene::CalculateDistance)
        .field("LerpCameraScript", &FreezeScene::LerpCameraScript)
        .field("DummyObject", &FreezeScene::DummyObject)
        .field("Cam", &FreezeScene::Cam)
        .field("UI_1", &FreezeScene::UI_1)
        .field("UI_2", &FreezeScene::UI_2)
        .field("CurrentGun", &FreezeScene::CurrentGun)
        .op("Freeze", &FreezeScene::Freeze)
        .op("DisableUIForActionCam", &FreezeScene::DisableUIForActionCam)
        .op("CustomFire", &FreezeScene::CustomFire);
}

}  // namespace longshot
