/*
 * Carries a hit through to its effects. For the kill-camera bullet, solid contacts and trigger
 * entries both end in struck, which wounds the enemy, ends the slow motion, frees the riding
 * camera and destroys the bullet. It shares the shot's state with FreezeScene, whose update reacts
 * to the flag cleared here. CustomDamageSystem stands apart as a plain hit point counter, and
 * CustomBulletShot starts the slow motion and pushes a prepared bullet.
 */
#include "weapons/custom_damage.h"

#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"
#include "platform/shooter/fps_player.h"
#include "weapons/kill_camera.h"

namespace longshot {

void CustomDamageSystem::onEnable() { initialHitPoints = hitPoints; }

void CustomDamageSystem::ApplyDamage(float damage) {
    if (hitPoints <= 0) return;
    // Stopping at exactly 0 makes the equality test below reliable: 30 points less 50 gives 0 and
    // runs onDie. Later calls return at the check above, so the list does not run twice for one
    // death.
    hitPoints = std::max(hitPoints - damage, 0.0f);
    if (hitPoints == 0) onDie.invoke();
}

void CustomDamage::onContactStart(const Contact& contact) {
    std::vector<Vec3> points;
    for (const ContactPoint& p : contact.points) points.push_back(p.point);
    if (SceneObject* other = contact.object.get()) struck(*other, contact.volume.get(), points);
}

// A bullet fast enough to be a trigger meets the enemy the same way, at its own position.
void CustomDamage::onTriggerEnter(Volume& other) { struck(other.object(), &other, {transform().position()}); }

void CustomDamage::struck(SceneObject& other, Volume* otherVolume, const std::vector<Vec3>& points) {
    if (done_) return;
    // Set before any effect, so a second contact or trigger report for the same bullet cannot
    // damage the enemy again.
    done_ = true;
    if (EnemyHitBox* box = other.getComponent<EnemyHitBox>()) {
        if (SceneObject* blood = Blood.get())
            for (const Vec3& p : points) instantiate(*blood, p, Quat(1, 0, 0, 0), nullptr);
        if (AudioSource* s = Source.get()) {
            // Detached because the bullet is destroyed at the end, and a source below it would go
            // too and cut the sound short.
            s->object().setParent(nullptr);
            s->ignoreListenerPause = true;
            if (Death) s->PlayOneShot(Death, 1.0f);
        }
        // The freeze stopped the target's animator; it falls as any other dead enemy does.
        if (EnemyHealth* health = other.getComponentInParent<EnemyHealth>())
            if (Animator* a = health->animator ? health->animator.get()
                                               : health->object().getComponentInChildren<Animator>(true))
                a->setEnabled(true);
        box->Damage(500);
        FreezeScene* freeze = FreezeScene::Instance();
        // Stops the distance updates and also tells FreezeScene::update that the bullet struck, so
        // its disappearance starts the letterbox's removal.
        if (freeze) freeze->CalculateDistance = false;
        FpsPlayer* player = freeze && freeze->Player ? freeze->Player.get() : engine().findFirst<FpsPlayer>();
        if (player) player->setBulletTime(false);
        if (otherVolume) otherVolume->setEnabled(false);
        if (freeze && freeze->LerpCameraScript) freeze->LerpCameraScript->Lerp = false;
        // The camera must leave the bullet before the destroy below, or the view would go with it.
        if (SceneObject* cam = object().findChild("Camera")) cam->setParent(nullptr);
    }
    object().destroy();
}

void CustomBulletShot::ShotBullet() {
    if (FpsPlayer* p = Weapon.get()) p->setBulletTime(true);
    if (!Bullet || !MainCam) return;
    // An impulse changes speed by its size over the mass: 25 on a body of mass 0.5 adds 50 units
    // per second.
    if (Body* b = Bullet->getComponent<Body>()) b->addForce(MainCam->transform().forward() * 25.0f, ForceMode::Impulse);
}

LONGSHOT_REGISTER(CustomDamage) {
    registerComponent<CustomDamageSystem, Behaviour>("CustomDamageSystem")
        .field("onDie", &CustomDamageSystem::onDie)
        .field("hitPoints", &CustomDamageSystem::hitPoints)
        .field("initialHitPoints", &CustomDamageSystem::initialHitPoints)
        .op("ApplyDamage", &CustomDamageSystem::ApplyDamage);
    registerComponent<CustomDamage, Behaviour>("CustomDamage")
        .field("Blood", &CustomDamage::Blood)
        .field("Death", &CustomDamage::Death)
        .field("Source", &CustomDamage::Source);
    registerComponent<CustomBulletShot, Behaviour>("CustomBulletShot")
        .field("Origin", &CustomBulletShot::Origin)
        .field("Bullet", &CustomBulletShot::Bullet)
        .field("Weapon", &CustomBulletShot::Weapon)
        .field("MainCam", &CustomBulletShot::MainCam)
        .op("ShotBullet", &CustomBulletShot::ShotBullet);
}

}  // namespace longshot
