/*
 * Holds the player's shared state: health, bullet time, the hit notice and what the screen shows.
 * Waking gathers the rig's parts, which other components reach through this one. Damage arrives
 * through applyDamage, where the game's hooks can watch a hit or take over the loss of points.
 * Update then runs the timed and polled work: easing the clock, matching the ammo counter and
 * crosshair to the weapon, and ending the hit notice. Its timers use real time, so slowing the
 * game does not stretch them.
 */
#include "platform/shooter/fps_player.h"
#include "platform/shooter/rig_weapon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/camera_mover.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "platform/ui/ui_text.h"

namespace longshot {

// One set shared by all players, built on the first call, so it can be filled in before a player
// exists.
PlayerHitHooks& FpsPlayer::hooks() {
    static PlayerHitHooks h;
    return h;
}

RigWeapon* FpsPlayer::currentWeapon() const {
    WeaponHolder* h = weaponHolder.get();
    return h ? h->currentWeapon() : nullptr;
}

// Fills empty references only, so parts set by hand win and repeated calls are harmless.
// CameraMover also calls it, possibly before this object's awake.
void FpsPlayer::resolveParts() {
    SceneObject& o = object();
    if (!movement) movement = o.getComponentInChildren<MovementController>(true);
    if (!look) look = o.getComponentInChildren<LookController>(true);
    if (!sights) sights = o.getComponentInChildren<SightsController>(true);
    if (!input) input = o.getComponentInChildren<InputState>(true);
    if (!cameraMover) cameraMover = o.getComponentInChildren<CameraMover>(true);
    if (!weaponHolder) weaponHolder = o.getComponentInChildren<WeaponHolder>(true);
    if (!weaponPivot) weaponPivot = o.getComponentInChildren<WeaponPivot>(true);
    if (!cameraController) cameraController = o.getComponentInChildren<CameraController>(true);
}

void FpsPlayer::awake() {
    resolveParts();
    refreshHealthText();
}

void FpsPlayer::applyDamage(float damage) {
    // Counted ahead of the checks below, so the total and the hit hook also include hits on a
    // downed or invulnerable player.
    TotalHealthLost += damage;
    if (auto& hit = hooks().hit) hit(*this, damage);

    // A downed player takes no more hits.
    if (hitPoints < 1) {
        if (!showNegativeHitPoints) hitPoints = 0;
        refreshHealthText();
        return;
    }

    onHurt.invoke();
    if (!invulnerable) {
        // A set hook replaces the subtraction entirely and must change hitPoints itself.
        if (auto& lose = hooks().loseHitPoints)
            lose(*this, damage);
        else
            hitPoints -= damage;
    }
    // The rig's own death does nothing: how a run ends is the game's rule.
    refreshHealthText();
}

void FpsPlayer::refreshHealthText() {
    if (UiText* t = healthText.get()) {
        float shown = hitPoints < 0 && !showNegativeHitPoints ? 0.0f : hitPoints;
        // Rounded up, so 0.4 points still reads 1 and not 0.
        t->text = std::to_string(static_cast<int>(std::ceil(shown)));
    }
}

void FpsPlayer::showHitNotice() {
    SceneObject* n = hitNotice.get();
    if (!n) return;
    n->setActive(true);
    // A second call while the notice is up moves its end later.
    hitNoticeEnd_ = engine().clock().realTime() + hitNoticeDuration;
}

void FpsPlayer::setBulletTime(bool on) {
    bulletTime = on;
    // Drops a pending end time, so it cannot cut short a bullet time started later. The clock is
    // not touched here; the update eases it back to 1.
    if (!on) bulletTimeEnd_ = -1;
}

void FpsPlayer::bulletTimePeriod(float seconds) {
    bulletTime = true;
    // A negative length ends at the next update. Any end below zero means that none is set.
    bulletTimeEnd_ = engine().clock().realTime() + std::max(0.0f, seconds);
}

void FpsPlayer::update() {
    updateBulletTime();
    showMainAmmoCounter();
    refreshCrosshair();
    if (hitNoticeEnd_ >= 0 && engine().clock().realTime() >= hitNoticeEnd_) {
        hitNoticeEnd_ = -1;
        if (SceneObject* n = hitNotice.get()) n->setActive(false);
    }
}

void FpsPlayer::refreshCrosshair() {
    SceneObject* c = crosshair.get();
    if (!c) return;
    bool shown = true;
    // Without a weapon the crosshair stays on.
    if (RigWeapon* w = currentWeapon()) {
        const RigWeaponSettings s = w->rigSettings();
        shown = zoomed ? s.showZoomedCrosshair : s.showAimingCrosshair;
    }
    if (c->activeSelf() != shown) c->setActive(shown);
}

// The weapon shows or hides the shadow counter as it is selected; the counter over it follows,
// while the show-ammo setting is on.
void FpsPlayer::showMainAmmoCounter() {
    SceneObject* main = ammoCounter.get();
    SceneObject* shadow = shadowAmmoCounter.get();
    if (!main || !shadow) return;
    UiText* m = main->getComponent<UiText>();
    UiText* s = shadow->getComponent<UiText>();
    if (!m || !s) return;
    // Both texts must exist by this point; the main one is switched only on a change.
    const bool shown = showAmmo && s->enabled();
    if (m->enabled() != shown) m->setEnabled(shown);
}

void FpsPlayer::updateBulletTime() {
    Clock& clock = engine().clock();
    // Checked before the pause test, so a period can run out during a pause; easing_ stays set,
    // and the return to normal speed follows once the clock runs again.
    if (bulletTimeEnd_ >= 0 && clock.realTime() >= bulletTimeEnd_) {
        bulletTime = false;
        bulletTimeEnd_ = -1;
    }
    if (!bulletTime && !easing_) return;
    // A pause owns the clock; bullet time takes it back when the pause ends.
    if (clock.timeScale <= 0) return;

    // The lower bound keeps bullet time from bringing the clock to 0, which the test above would
    // take for a pause and leave there for good.
    const float target = bulletTime ? std::clamp(bulletTimeSpeed, 0.01f, 1.0f) : 1.0f;
    const float step = std::min(1.0f, bulletTimeEase * clock.realDeltaTime());
    // From 1 towards 0.2 with a step of 0.1, the scale becomes 0.92.
    float scale = clock.timeScale + (target - clock.timeScale) * step;
    // Needed to finish: easing_ is cleared by an exact comparison with 1, which creeping closer
    // might not reach.
    if (std::fabs(target - scale) < 0.005f) scale = target;
    clock.timeScale = scale;
    // Scaled together so the number of physics steps per real second holds: a base of 0.02 at half
    // speed becomes 0.01.
    clock.fixedDeltaTime = baseFixedDeltaTime * scale;
    easing_ = bulletTime || scale != 1.0f;
}

LONGSHOT_REGISTER(FpsPlayer) {
    registerComponent<FpsPlayer, Behaviour>("FpsPlayer")
        .field("hitPoints", &FpsPlayer::hitPoints)
        .field("maxHitPoints", &FpsPlayer::maxHitPoints)
        .field("TotalHealthLost", &FpsPlayer::TotalHealthLost)
        .field("invulnerable", &FpsPlayer::invulnerable)
        .field("showNegativeHitPoints", &FpsPlayer::showNegativeHitPoints)
        .field("zoomed", &FpsPlayer::zoomed)
        .field("bulletTime", &FpsPlayer::bulletTime)
        .field("bulletTimeSpeed", &FpsPlayer::bulletTimeSpeed)
        .field("bulletTimeEase", &FpsPlayer::bulletTimeEase)
        .field("baseFixedDeltaTime", &FpsPlayer::baseFixedDeltaTime)
        .field("backstabPossible", &FpsPlayer::backstabPossible)
        .field("showAmmo", &FpsPlayer::showAmmo)
        .field("ammoCounter", &FpsPlayer::ammoCounter)
        .field("shadowAmmoCounter", &FpsPlayer::shadowAmmoCounter)
        .field("screenOverlay", &FpsPlayer::screenOverlay)
        .field("hitNotice", &FpsPlayer::hitNotice)
        .field("hitNoticeDuration", &FpsPlayer::hitNoticeDuration)
        .field("healthText", &FpsPlayer::healthText)
        .field("crosshair", &FpsPlayer::crosshair)
        .field("onHurt", &FpsPlayer::onHurt)
        .field("movement", &FpsPlayer::movement)
        .field("look", &FpsPlayer::look)
        .field("sights", &FpsPlayer::sights)
        .field("input", &FpsPlayer::input)
        .field("cameraMover", &FpsPlayer::cameraMover)
        .field("weaponHolder", &FpsPlayer::weaponHolder)
        .field("weaponPivot", &FpsPlayer::weaponPivot)
        .field("cameraController", &FpsPlayer::cameraController)
        .op("ApplyDamage", &FpsPlayer::applyDamage)
        .op("ShowHitNotice", &FpsPlayer::showHitNotice)
        .op("BulletTimePeriod", &FpsPlayer::bulletTimePeriod)
        .op("SetBulletTime", &FpsPlayer::setBulletTime);
}

}  // namespace longshot
